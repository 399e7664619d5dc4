/*
 * Stores text records as one encrypted JSON object in a file, with the key held in the keychain.
 * Every operation first goes through ensureOpen(), which fetches or creates the key and loads the
 * file once for all waiting callers. Reads then take the record from memory after a cheap check
 * for a newer file. Changes take the file lock, load the file again, alter the records in memory
 * and write the whole vault back. The records, the file stamp and the hash of the sealed bytes
 * describe the same file and must be kept in step.
 */
#include "storage/VaultStore.h"

#include "storage/FileStore.h"

#include "util/JsonRead.h"
#include "util/PrivateFile.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace zelvo {

namespace {
constexpr int kKeyBytes = 32;
constexpr int kIvBytes = 12;
constexpr int kTagBytes = 16;
// Begins every sealed vault and is also authenticated by the tag, so changing these bytes makes
// existing vaults unreadable.
const QByteArray kMagic = QByteArrayLiteral("ZVLT\x01");

// Frees the context on every return path of seal() and open(). The allocation may yield null,
// which both check before use; freeing null does nothing.
struct CipherCtx {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// Why the vault's lock could not be taken.
QString lockFailure(const FileLock &lock)
{
    if (lock.error() == QLockFile::LockFailedError)
        return QStringLiteral("the vault is locked by another process");
    // The system's own text is preferred; the lock's error code is consulted only when there is no
    // system error number.
    return QStringLiteral("cannot create the vault's lock: %1")
        .arg(lock.systemError() != 0 ? qt_error_string(lock.systemError())
             : lock.error() == QLockFile::PermissionError ? QStringLiteral("permission denied")
                                                          : QStringLiteral("unknown error"));
}

const unsigned char *bytes(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }
unsigned char *bytes(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }
} // namespace

VaultStore::VaultStore(std::shared_ptr<Keychain> keychain, QString vaultPath)
    : m_keychain(std::move(keychain))
    , m_path(std::move(vaultPath))
{
}

// Returns an empty array on failure. A successful result has at least 5 + 12 + 16 = 33 bytes, so
// persist() can tell the two apart by isEmpty().
QByteArray VaultStore::seal(const QByteArray &key, const QByteArray &plain)
{
    if (key.size() != kKeyBytes)
        return {};
    // magic, nonce, ciphertext and tag, written in place in one buffer: a vault is megabytes.
    const qsizetype header = kMagic.size() + kIvBytes;
    // For 100 bytes of text the header is 17 bytes and the buffer 149, including 16 spare bytes
    // for the cipher's output. GCM does not lengthen the text, so the result is cut to 17 + 100 +
    // 16 = 133.
    QByteArray out(header + plain.size() + 16 + kTagBytes, Qt::Uninitialized);
    std::memcpy(out.data(), kMagic.constData(), size_t(kMagic.size()));
    unsigned char *iv = bytes(out) + kMagic.size();
    // GCM must not use a nonce twice with one key, and each write seals the whole vault under the
    // same key, so each call draws a new one.
    if (RAND_bytes(iv, kIvBytes) != 1)
        return {};
    CipherCtx c;
    int len = 0, total = 0;
    // The order matters: cipher, nonce length, then key and nonce. The update with a null output
    // feeds the magic in as authenticated data, which the tag covers but which is not encrypted;
    // open() must feed in the same bytes.
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) != 1
        || EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, bytes(key), iv) != 1
        || EVP_EncryptUpdate(c.ctx, nullptr, &len, bytes(kMagic), int(kMagic.size())) != 1
        || EVP_EncryptUpdate(c.ctx, bytes(out) + header, &len, bytes(plain), int(plain.size())) != 1)
        return {};
    total = len;
    if (EVP_EncryptFinal_ex(c.ctx, bytes(out) + header + total, &len) != 1)
        return {};
    total += len;
    // The tag exists only after the final step. It goes directly behind the ciphertext, where
    // open() takes it from the end.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes(out) + header + total) != 1)
        return {};
    out.truncate(header + total + kTagBytes);
    return out;
}

// Returns nothing for a wrong key size, a short or foreign file, or a failed tag check, so that an
// empty plaintext stays distinct from a failure.
std::optional<QByteArray> VaultStore::open(const QByteArray &key, const QByteArray &sealed)
{
    if (key.size() != kKeyBytes || sealed.size() < kMagic.size() + kIvBytes + kTagBytes
        || !sealed.startsWith(kMagic))
        return std::nullopt;
    const QByteArray iv = sealed.mid(kMagic.size(), kIvBytes);
    const QByteArray tag = sealed.right(kTagBytes);
    const QByteArray body = sealed.mid(kMagic.size() + kIvBytes, sealed.size() - kMagic.size() - kIvBytes - kTagBytes);
    CipherCtx c;
    QByteArray out(body.size() + 16, Qt::Uninitialized);
    int len = 0, total = 0;
    // OpenSSL takes the tag through a non-const pointer, hence a writable copy.
    QByteArray tagCopy = tag;
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) != 1
        || EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, bytes(key), bytes(iv)) != 1
        || EVP_DecryptUpdate(c.ctx, nullptr, &len, bytes(kMagic), int(kMagic.size())) != 1
        || EVP_DecryptUpdate(c.ctx, bytes(out), &len, bytes(body), int(body.size())) != 1)
        return std::nullopt;
    total = len;
    // The tag must be set before the final step, which checks it. Until that succeeds the
    // decrypted bytes are unverified, so they are not returned on failure.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tagCopy.data()) != 1
        || EVP_DecryptFinal_ex(c.ctx, bytes(out) + total, &len) != 1)
        return std::nullopt;
    total += len;
    out.truncate(total);
    return out;
}

QCoro::Task<SecureStore::Status> VaultStore::ensureOpen()
{
    if (m_state == OpenState::Open)
        co_return Status{true, {}};
    // A second caller during opening waits and shares the first one's result, so the keychain is
    // not asked twice at once.
    if (m_state == OpenState::Opening) {
        co_await qCoro(this, &VaultStore::openFinished);
        co_return m_lastOpen;
    }
    m_state = OpenState::Opening;
    m_lastOpen = co_await doOpen();
    // A failure goes back to Closed, so the next operation tries again, for instance once the
    // keychain is unlocked. State and result are set before the signal wakes the waiters.
    m_state = m_lastOpen.ok ? OpenState::Open : OpenState::Closed;
    Q_EMIT openFinished();
    co_return m_lastOpen;
}

QCoro::Task<SecureStore::Status> VaultStore::doOpen()
{
    // The key is looked up, and created when there is none, under the vault's lock: two
    // processes starting on a fresh vault must not each make a key of their own.
    FileLock lock(m_path);
    if (!co_await lock.lockAsync())
        co_return Status{false, lockFailure(lock)};
    const Status opened = co_await openLocked();
    lock.unlock();
    co_return opened;
}

QCoro::Task<SecureStore::Status> VaultStore::openLocked()
{
    const QString keyName = QString::fromLatin1(kKeyName);
    auto stored = co_await m_keychain->readSecret(keyName);
    // A keychain failure must end here: taken for a missing entry, it could lead to a new key
    // replacing the existing one.
    if (!stored.ok)
        co_return Status{false, stored.error};

    if (!stored.value) {
        // A new key could not decrypt the existing file, so one is made only when there is no
        // vault yet.
        if (QFile::exists(m_path))
            co_return Status{false, QStringLiteral("the vault key is missing from the keychain")};
        QByteArray key(kKeyBytes, Qt::Uninitialized);
        if (RAND_bytes(bytes(key), kKeyBytes) != 1)
            co_return Status{false, QStringLiteral("no random source for the vault key")};
        // Base64 turns the 32 bytes into 44 characters of plain text; the read below decodes them.
        const auto written = co_await m_keychain->writeSecret(keyName, key.toBase64());
        if (!written.ok)
            co_return Status{false, written.error};
        // The key in use is the one the keychain gives back.
        stored = co_await m_keychain->readSecret(keyName);
        if (!stored.ok)
            co_return Status{false, stored.error};
        if (!stored.value)
            co_return Status{false, QStringLiteral("the vault key could not be read back from the keychain")};
    }

    const QByteArray key = QByteArray::fromBase64(*stored.value);
    // fromBase64 skips invalid characters by default, so damaged text shows up as a wrong length
    // here.
    if (key.size() != kKeyBytes)
        co_return Status{false, QStringLiteral("the vault key in the keychain is malformed")};
    // Must be set before loadFile(), which decrypts with it.
    m_key = key;
    m_sealedHash.reset(); // a file is known only as opened with this key
    co_return loadFile();
}

SecureStore::Status VaultStore::loadFile()
{
    // Taken before the file is read: if the file is replaced in between, the older stamp is kept
    // and the next check loads it again.
    const FileStamp stamp = FileStamp::of(m_path);
    if (!stamp.exists) {
        // No file means an empty vault, not an error; the first change creates it.
        m_records = OJson::object();
        m_stamp = stamp;
        m_sealedHash.reset();
        return Status{true, {}};
    }
    // A vault others may write to could hold records they planted (encrypted or not, it is
    // refused as the file store is).
    if (const auto problem = FileStore::fileProblem(m_path))
        return Status{false, QStringLiteral("the vault is not safe: %1").arg(*problem)};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return Status{false, QStringLiteral("cannot read the vault: %1").arg(file.errorString())};
    const QByteArray sealed = file.readAll();
    const size_t hash = contentHash(sealed);
    if (m_sealedHash == hash) {
        m_stamp = stamp;
        return Status{true, {}}; // the very file the records came from
    }
    const auto plain = open(m_key, sealed);
    if (!plain)
        return Status{false, QStringLiteral("the vault cannot be decrypted")};
    const JsonRead read = readJsonText(*plain);
    if (!read.value || !read.value->is_object())
        return Status{false, QStringLiteral("the vault content is malformed")};
    OJson records = OJson::object();
    for (auto it = read.value->begin(); it != read.value->end(); ++it) {
        // Other value types are dropped, so read() and change() can take any record as a string.
        if (it.value().is_string())
            records[it.key()] = it.value();
    }
    // Replaced only after every check has passed; a file that fails one leaves the earlier
    // records, stamp and hash as they were.
    m_records = std::move(records);
    m_stamp = stamp;
    m_sealedHash = hash;
    return Status{true, {}};
}

SecureStore::Status VaultStore::reloadIfChanged()
{
    if (FileStamp::of(m_path) == m_stamp)
        return Status{true, {}};
    return loadFile();
}

// Runs without suspending from the lock to the write, so no other coroutine on this thread sees
// the records half changed. It blocks the thread while it waits for the lock.
SecureStore::Status VaultStore::change(const QString &key, const Change &change, bool removeKey)
{
    FileLock lock(m_path);
    if (!lock.lock())
        return Status{false, lockFailure(lock)};
    // Always read again under the lock: a stamp can miss a change made within its resolution.
    const Status loaded = loadFile();
    if (!loaded.ok)
        return loaded; // the file stays as it is
    const std::string k = key.toStdString();
    const auto it = m_records.find(k);
    const std::optional<QString> current = it == m_records.end() ? std::nullopt
                                                                 : std::optional(fromStd(it->get<std::string>()));
    const std::optional<QString> next = removeKey ? std::nullopt : change(current);
    // Removing an absent key, or a change that yields nothing, succeeds without writing the file.
    if (removeKey ? !current : !next)
        return Status{true, {}};
    // Memory mirrors what the file holds: a failed write puts the record back as it was. A
    // removed record goes back to its place with the whole map kept aside; a changed or added
    // one needs only its old value.
    std::optional<OJson> before;   // the whole map, for a removal
    std::optional<OJson> previous; // the record's old value, for a change
    if (removeKey) {
        // If b is removed from a, b, c and the write fails, adding it again would give a, c, b;
        // the full copy restores the order.
        before = m_records;
        m_records.erase(k);
    } else {
        if (it != m_records.end())
            previous = *it;
        m_records[k] = next->toStdString();
    }
    const Status saved = persist();
    if (!saved.ok) {
        if (before)
            m_records = std::move(*before);
        else if (previous)
            m_records[k] = std::move(*previous);
        else
            m_records.erase(k);
    }
    return saved;
}

SecureStore::Status VaultStore::persist()
{
    // With the replace handler, invalid UTF-8 becomes the replacement character instead of making
    // dump throw.
    const std::string text = m_records.dump(-1, ' ', false, OJson::error_handler_t::replace);
    // The text as it is, not copied: the vault is megabytes.
    const QByteArray sealed = seal(m_key, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    if (sealed.isEmpty())
        return Status{false, QStringLiteral("cannot encrypt the vault")};
    QString error;
    const bool written = writePrivateFileAtomically(m_path, sealed, &error);
    // Taking the stamp of our own write keeps the next read from loading the file again.
    m_stamp = FileStamp::of(m_path);
    if (!written)
        return Status{false, QStringLiteral("cannot write the vault: %1").arg(error)};
    // Updated only on success: after a failed write the old hash still matches the records that
    // change() puts back.
    m_sealedHash = contentHash(sealed);
    return Status{true, {}};
}

QCoro::Task<SecureStore::ReadResult> VaultStore::read(QString key)
{
    const auto opened = co_await ensureOpen();
    if (!opened.ok)
        co_return ReadResult{false, std::nullopt, opened.error};
    // Memory may be behind another process's write. If the newer file cannot be loaded, the read
    // fails rather than answer with old records.
    const Status fresh = reloadIfChanged();
    if (!fresh.ok)
        co_return ReadResult{false, std::nullopt, fresh.error};
    const auto it = m_records.find(key.toStdString());
    if (it == m_records.end())
        co_return ReadResult{true, std::nullopt, {}};
    co_return ReadResult{true, fromStd(it->get<std::string>()), {}};
}

QCoro::Task<SecureStore::Status> VaultStore::write(QString key, QString value)
{
    // Ignores the current value and always yields one, so a write stores the vault even when the
    // text is the same.
    const Change set = [value](const std::optional<QString> &) { return std::optional<QString>(value); };
    co_return co_await update(std::move(key), set);
}

QCoro::Task<SecureStore::Status> VaultStore::remove(QString key)
{
    const auto opened = co_await ensureOpen();
    if (!opened.ok)
        co_return opened;
    // The empty function is never called, because change() tests removeKey first.
    co_return change(key, {}, /*removeKey=*/true);
}

QCoro::Task<SecureStore::Status> VaultStore::update(QString key, Change change)
{
    const auto opened = co_await ensureOpen();
    if (!opened.ok)
        co_return opened;
    // The parameter hides the method of the same name, hence this->. The callback runs while the
    // file lock is held, so it should be short and must not change this vault.
    co_return this->change(key, change, /*removeKey=*/false);
}

} // namespace zelvo
