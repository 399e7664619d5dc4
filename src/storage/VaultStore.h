#pragma once

#include "storage/Keychain.h"
#include "storage/SecureStore.h"
#include "util/FileLock.h"
#include "util/Json.h"

#include <QObject>
#include <memory>
#include <optional>

namespace zelvo {

// The secure store as a vault: every record in one file, encrypted with AES-256-GCM under a
// random 32-byte key that lives in the OS keychain. OS keychains keep small values only (the
// Windows credential store: 2,560 bytes per value), while the app stores records of several
// megabytes; the vault holds values of any size and the keychain holds only its key.
//
// A keychain that refuses or is absent makes the vault unusable, and so does a vault file that
// cannot be decrypted with the key found (the file is then left untouched, never overwritten).
//
// Processes of the user share the vault: every change is made under a lock on "vault.bin.lock"
// on the records as they are in the file at that moment, and reads take up a newer file. The key
// is created only under that lock, and what the keychain holds afterwards is the key used.
class VaultStore final : public QObject, public SecureStore
{
    Q_OBJECT
public:
    static constexpr const char *kKeyName = "vault-key";

    VaultStore(std::shared_ptr<Keychain> keychain, QString vaultPath);

    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<Status> write(QString key, QString value) override;
    QCoro::Task<Status> remove(QString key) override;
    QCoro::Task<Status> update(QString key, Change change) override;

    // Encryption of a whole vault body; exposed for tests and tools.
    static QByteArray seal(const QByteArray &key, const QByteArray &plain);
    static std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed);

Q_SIGNALS:
    void openFinished();

private:
    QCoro::Task<Status> ensureOpen();
    QCoro::Task<Status> doOpen();
    QCoro::Task<Status> openLocked();
    // Reads the file with the key (records as they are on disk); fails, touching nothing, when it
    // cannot be decrypted or read.
    Status loadFile();
    Status reloadIfChanged();
    // Under the lock: the records as they are now, change applied, written.
    Status change(const QString &key, const Change &change, bool removeKey);
    Status persist();

    enum class OpenState { Closed, Opening, Open };

    std::shared_ptr<Keychain> m_keychain;
    QString m_path;
    OpenState m_state = OpenState::Closed;
    Status m_lastOpen;
    QByteArray m_key;
    OJson m_records = OJson::object();
    FileStamp m_stamp;
    // A hash of the sealed file as this store last read or wrote it, while the records are what
    // that file holds: reading the same bytes again needs no decryption or parsing.
    std::optional<size_t> m_sealedHash;
};

} // namespace zelvo
