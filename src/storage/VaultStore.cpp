#include "storage/VaultStore.h"

#include "util/PrivateFile.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zelvo {

namespace {
constexpr int kKeyBytes = 32;
constexpr int kIvBytes = 12;
constexpr int kTagBytes = 16;
const QByteArray kMagic = QByteArrayLiteral("ZVLT\x01");

struct CipherCtx {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char *bytes(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }
unsigned char *bytes(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }
} // namespace

VaultStore::VaultStore(std::shared_ptr<Keychain> keychain, QString vaultPath)
    : m_keychain(std::move(keychain))
    , m_path(std::move(vaultPath))
{
}

QByteArray VaultStore::seal(const QByteArray &key, const QByteArray &plain)
{
    if (key.size() != kKeyBytes)
        return {};
    QByteArray iv(kIvBytes, Qt::Uninitialized);
    if (RAND_bytes(bytes(iv), kIvBytes) != 1)
        return {};
    CipherCtx c;
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int len = 0, total = 0;
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) != 1
        || EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, bytes(key), bytes(iv)) != 1
        || EVP_EncryptUpdate(c.ctx, nullptr, &len, bytes(kMagic), int(kMagic.size())) != 1
        || EVP_EncryptUpdate(c.ctx, bytes(out), &len, bytes(plain), int(plain.size())) != 1)
        return {};
    total = len;
    if (EVP_EncryptFinal_ex(c.ctx, bytes(out) + total, &len) != 1)
        return {};
    total += len;
    out.truncate(total);
    QByteArray tag(kTagBytes, Qt::Uninitialized);
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
        return {};
    return kMagic + iv + out + tag;
}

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
    QByteArray tagCopy = tag;
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) != 1
        || EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, bytes(key), bytes(iv)) != 1
        || EVP_DecryptUpdate(c.ctx, nullptr, &len, bytes(kMagic), int(kMagic.size())) != 1
        || EVP_DecryptUpdate(c.ctx, bytes(out), &len, bytes(body), int(body.size())) != 1)
        return std::nullopt;
    total = len;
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
    if (m_state == OpenState::Opening) {
        co_await qCoro(this, &VaultStore::openFinished);
        co_return m_lastOpen;
    }
    m_state = OpenState::Opening;
    m_lastOpen = co_await doOpen();
    m_state = m_lastOpen.ok ? OpenState::Open : OpenState::Closed;
    Q_EMIT openFinished();
    co_return m_lastOpen;
}

QCoro::Task<SecureStore::Status> VaultStore::doOpen()
{
    const auto stored = co_await m_keychain->readSecret(QString::fromLatin1(kKeyName));
    if (!stored.ok)
        co_return Status{false, stored.error};
    QFile file(m_path);
    const bool haveFile = file.exists();

    if (!stored.value) {
        if (haveFile)
            co_return Status{false, QStringLiteral("the vault key is missing from the keychain")};
        QByteArray key(kKeyBytes, Qt::Uninitialized);
        if (RAND_bytes(bytes(key), kKeyBytes) != 1)
            co_return Status{false, QStringLiteral("no random source for the vault key")};
        const auto written = co_await m_keychain->writeSecret(QString::fromLatin1(kKeyName), key.toBase64());
        if (!written.ok)
            co_return Status{false, written.error};
        m_key = key;
        m_records = OJson::object();
        co_return Status{true, {}};
    }

    const QByteArray key = QByteArray::fromBase64(*stored.value);
    if (key.size() != kKeyBytes)
        co_return Status{false, QStringLiteral("the vault key in the keychain is malformed")};
    m_key = key;
    m_records = OJson::object();
    if (!haveFile)
        co_return Status{true, {}};
    if (!file.open(QIODevice::ReadOnly))
        co_return Status{false, QStringLiteral("cannot read the vault: %1").arg(file.errorString())};
    const auto plain = open(key, file.readAll());
    if (!plain)
        co_return Status{false, QStringLiteral("the vault cannot be decrypted")};
    OJson records = OJson::parse(plain->constBegin(), plain->constEnd(), nullptr, false);
    if (!records.is_object())
        co_return Status{false, QStringLiteral("the vault content is malformed")};
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (it.value().is_string())
            m_records[it.key()] = it.value();
    }
    co_return Status{true, {}};
}

SecureStore::Status VaultStore::persist()
{
    const std::string text = m_records.dump(-1, ' ', false, OJson::error_handler_t::replace);
    const QByteArray sealed = seal(m_key, QByteArray::fromStdString(text));
    if (sealed.isEmpty())
        return Status{false, QStringLiteral("cannot encrypt the vault")};
    QString error;
    if (!writePrivateFileAtomically(m_path, sealed, &error))
        return Status{false, QStringLiteral("cannot write the vault: %1").arg(error)};
    return Status{true, {}};
}

QCoro::Task<SecureStore::ReadResult> VaultStore::read(QString key)
{
    const auto opened = co_await ensureOpen();
    if (!opened.ok)
        co_return ReadResult{false, std::nullopt, opened.error};
    const auto it = m_records.find(key.toStdString());
    if (it == m_records.end())
        co_return ReadResult{true, std::nullopt, {}};
    co_return ReadResult{true, fromStd(it->get<std::string>()), {}};
}

QCoro::Task<SecureStore::Status> VaultStore::write(QString key, QString value)
{
    const auto opened = co_await ensureOpen();
    if (!opened.ok)
        co_return opened;
    const std::string k = key.toStdString();
    const auto it = m_records.find(k);
    const std::optional<std::string> before = it == m_records.end() ? std::nullopt
                                                                    : std::optional(it->get<std::string>());
    m_records[k] = value.toStdString();
    const Status saved = persist();
    if (!saved.ok) { // memory mirrors what the file holds
        if (before)
            m_records[k] = *before;
        else
            m_records.erase(k);
    }
    co_return saved;
}

QCoro::Task<SecureStore::Status> VaultStore::remove(QString key)
{
    const auto opened = co_await ensureOpen();
    if (!opened.ok)
        co_return opened;
    const std::string k = key.toStdString();
    if (!m_records.contains(k))
        co_return Status{true, {}};
    const OJson records = m_records; // removal is rare (the probe key); keep the order on failure
    m_records.erase(k);
    const Status saved = persist();
    if (!saved.ok)
        m_records = records;
    co_return saved;
}

} // namespace zelvo
