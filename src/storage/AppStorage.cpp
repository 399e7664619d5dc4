/*
 * Keeps texts under string keys in a SecureStore and falls back to a JSON file when that store
 * fails. read(), write() and update() first pass ensureBackend(), which runs a single probe, and
 * then choose the backend by whether m_fileStore is set. A failed secure operation calls degrade()
 * and is redone at once on the file. Other coroutines can run while a secure call is awaited, so
 * these three look at m_fileStore again afterwards. The JSON, device id and token calls are built
 * on them.
 */
#include "storage/AppStorage.h"

#include "storage/Keychain.h"
#include "util/JsonRead.h"
#include "util/Log.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QPointer>
#include <QRandomGenerator>
#include <coroutine>
#include <openssl/rand.h>

namespace zelvo {

namespace {
// Leaves the awaiting coroutine suspended for good: neither it nor those awaiting it run again.
struct Abandon {
    bool await_ready() const noexcept { return false; }
    // The handle is not kept, so nothing is left that could resume the coroutine.
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};
} // namespace

AppStorage::AppStorage(std::unique_ptr<SecureStore> secure, QObject *parent)
    : AppStorage(std::move(secure), Options{}, parent)
{
}

AppStorage::AppStorage(std::unique_ptr<SecureStore> secure, Options options, QObject *parent)
    : QObject(parent)
    , m_secure(std::move(secure))
    , m_options(std::move(options))
{
}

AppStorage::~AppStorage() = default;

// The operation holds its own reference to the store, so a storage destroyed meanwhile (with the
// services around it) leaves the store to finish it: a write still reaches the store. The
// coroutine awaiting it here, and whoever awaits that, are then never resumed, since they would
// run on into destroyed objects.
template<typename Result>
QCoro::Task<Result> AppStorage::onSecure(std::shared_ptr<SecureStore> store, QCoro::Task<Result> operation)
{
    // Taken before the await, during which this storage may be destroyed; the pointer then reads
    // as null, where a plain this would dangle.
    QPointer<AppStorage> self(this);
    Result result = co_await std::move(operation);
    // Dropped before the check below, because a coroutine parked in Abandon never leaves its scope
    // and would hold the store for good.
    store.reset(); // the last reference once this storage is gone
    if (!self)
        co_await Abandon{};
    co_return result;
}

QCoro::Task<> AppStorage::ensureBackend()
{
    switch (m_probe) {
    case ProbeState::Done:
        co_return;
    case ProbeState::Running:
        // Callers arriving during the probe wait for its end instead of starting a second one.
        co_await qCoro(this, &AppStorage::probeFinished);
        co_return;
    case ProbeState::NotStarted:
        m_probe = ProbeState::Running;
        co_await probe();
        // Set before the signal: a call made while the waiters resume must find Done, or it would
        // wait for a signal already sent.
        m_probe = ProbeState::Done;
        Q_EMIT probeFinished();
    }
}

QCoro::Task<> AppStorage::probe()
{
    if (isDegraded())
        co_return;
    const QString probeKey = QString::fromLatin1(StorageKeys::keystoreProbe);
    auto written = co_await onSecure(m_secure, m_secure->write(probeKey, QStringLiteral("1")));
    if (!written.ok) {
        degrade(written.error);
        co_return;
    }
    // Removal is tested too: a keystore that can write but not remove counts as unusable.
    auto removed = co_await onSecure(m_secure, m_secure->remove(probeKey));
    if (!removed.ok) {
        degrade(removed.error);
        co_return;
    }
    co_await adoptFileStore();
}

QCoro::Task<> AppStorage::adoptFileStore()
{
    // A local store, not m_fileStore, so adopting the values does not make this storage degraded.
    FileStore file(m_options.fileStorePath);
    if (file.isEmpty())
        co_return;
    int copied = 0;
    const OJson entries = file.entries();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().is_string())
            continue;
        const QString key = fromStd(it.key());
        // Values copied before an early return do no harm: the next start finds them in the secure
        // store and skips them.
        const auto existing = co_await onSecure(m_secure, m_secure->read(key));
        if (!existing.ok)
            co_return; // keep the file for the next start
        if (existing.value)
            continue; // the secure store's value wins
        const auto written = co_await onSecure(m_secure, m_secure->write(key, fromStd(it.value().get<std::string>())));
        if (!written.ok)
            co_return;
        ++copied;
    }
    // Reached only when no read or write failed, so each text is in the secure store before the
    // file goes.
    file.discard();
    logLine(QStringLiteral("[storage] adopted %1 value(s) from the file store").arg(copied));
}

// m_fileStore is never cleared again, so later operations stay on the file. The reference returned
// lets the caller redo its failed operation there.
FileStore &AppStorage::degrade(const QString &failure)
{
    QString reason = failure;
    if (failure == Keychain::noKeychainError())
        reason += QStringLiteral("; storing data in %1, readable only by you")
                      .arg(QDir::toNativeSeparators(m_options.fileStorePath));
    logLine(QStringLiteral("[storage] keystore unusable, degrading to file store: ") + reason);
    if (!m_fileStore)
        m_fileStore = std::make_unique<FileStore>(m_options.fileStorePath);
    return *m_fileStore;
}

std::optional<QString> AppStorage::fileValue(const QString &key)
{
    // Must come before readFailure(), since value() is what looks at the file again and refreshes
    // that state.
    std::optional<QString> value = m_fileStore->value(key);
    const std::optional<StoreError> &failure = m_fileStore->readFailure();
    // Only a change of state is announced: the same failure on reads one and two, a good third
    // read and a failing fourth emit twice, at one and four.
    if (failure != m_readFailure) {
        m_readFailure = failure;
        if (failure)
            Q_EMIT failed(*failure);
    }
    return value;
}

std::optional<StoreError> AppStorage::reported(std::optional<StoreError> failure)
{
    if (failure)
        Q_EMIT failed(*failure);
    return failure;
}

QCoro::Task<std::optional<QString>> AppStorage::read(QString key)
{
    co_await ensureBackend();
    if (m_fileStore)
        co_return fileValue(key);
    const auto result = co_await onSecure(m_secure, m_secure->read(key));
    if (m_fileStore) // degraded while this read was under way
        co_return fileValue(key);
    if (!result.ok) {
        degrade(result.error);
        co_return fileValue(key);
    }
    co_return result.value;
}

QCoro::Task<std::optional<StoreError>> AppStorage::write(QString key, QString value)
{
    co_await ensureBackend();
    if (m_fileStore)
        co_return reported(m_fileStore->setValue(key, value));
    const auto result = co_await onSecure(m_secure, m_secure->write(key, value));
    // Written to the file even if the secure write succeeded, because reads are now answered from
    // there.
    if (m_fileStore)
        co_return reported(m_fileStore->setValue(key, value));
    // The keystore's own error is only logged; the caller gets a failure only if the file store
    // cannot take the value either.
    if (!result.ok)
        co_return reported(degrade(result.error).setValue(key, value));
    co_return std::nullopt;
}

QCoro::Task<std::optional<OJson>> AppStorage::readJson(QString key)
{
    const auto text = co_await read(key);
    if (!text)
        co_return std::nullopt;
    JsonRead json = readJsonText(QStringView(*text));
    if (!json.value) {
        logLine(QStringLiteral("[storage] the record %1 cannot be read: %2").arg(key, json.error));
        co_return std::nullopt;
    }
    if (!json.value->is_object())
        co_return std::nullopt;
    co_return std::move(json.value);
}

QCoro::Task<std::optional<StoreError>> AppStorage::update(QString key, Change change)
{
    co_await ensureBackend();
    if (m_fileStore)
        co_return reported(m_fileStore->update(key, change));
    const auto result = co_await onSecure(m_secure, m_secure->update(key, change));
    // The change runs again, this time on the file's current value, whatever it returned for the
    // secure store.
    if (m_fileStore) // degraded while this change was under way
        co_return reported(m_fileStore->update(key, change));
    if (!result.ok)
        co_return reported(degrade(result.error).update(key, change));
    co_return std::nullopt;
}

QCoro::Task<std::optional<StoreError>> AppStorage::writeJson(QString key, OJson map)
{
    co_return co_await write(std::move(key), dumpJson(map));
}

QCoro::Task<QString> AppStorage::deviceId()
{
    const QString key = QString::fromLatin1(StorageKeys::deviceId);
    const auto stored = co_await read(key);
    if (stored && !stored->isEmpty())
        co_return *stored;
    QByteArray raw(16, Qt::Uninitialized);
    // RAND_bytes returns 1 on success; otherwise Qt's system generator fills the same 16 bytes as
    // four 32-bit numbers.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(raw.data()), int(raw.size())) != 1)
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
    const QString fresh = QString::fromLatin1(raw.toHex());
    // Another process may have created one meanwhile: that one stays.
    QString id = fresh;
    // Capturing locals by reference works because update() is awaited below, while this frame
    // still holds them.
    const Change create = [&fresh, &id](const std::optional<QString> &current) -> std::optional<QString> {
        if (current && !current->isEmpty()) {
            id = *current;
            return std::nullopt;
        }
        // Set again on each run: if a first run found an id in the secure store and a second finds
        // none in the file, the id returned must be the one stored last.
        id = fresh;
        return fresh;
    };
    co_await update(key, create);
    co_return id;
}

QCoro::Task<std::optional<QString>> AppStorage::readToken()
{
    co_return co_await read(QString::fromLatin1(StorageKeys::token));
}

} // namespace zelvo
