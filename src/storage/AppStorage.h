#pragma once

#include "storage/FileStore.h"
#include "storage/SecureStore.h"
#include "storage/StoreError.h"
#include "util/Json.h"

#include <QObject>
#include <memory>
#include <optional>

namespace zelvo {

// Every storage key of the app.
namespace StorageKeys {
inline constexpr auto settings = "zelvo_settings";
inline constexpr auto subscriptions = "zelvo_subscriptions";
inline constexpr auto importedConfigs = "zelvo_imported_configs";
inline constexpr auto connectConfigs = "zelvo_connect_configs";
inline constexpr auto groupOrder = "zelvo_group_order";
inline constexpr auto endpointsDoc = "zelvo_endpoints_doc";
inline constexpr auto endpointLastGood = "zelvo_endpoint_last_good";
inline constexpr auto deviceId = "zelvo_device_id";
inline constexpr auto token = "zelvo_token";
inline constexpr auto keystoreProbe = "zelvo_keystore_probe";
} // namespace StorageKeys

// The app's one key/value store of texts. The secure store is the primary backend; when it
// cannot be used, the store degrades for the rest of the process to the JSON file store, whose
// values are adopted back into the secure store at a later start.
class AppStorage : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QString fileStorePath = FileStore::defaultFilePath();
    };

    explicit AppStorage(std::unique_ptr<SecureStore> secure, QObject *parent = nullptr);
    AppStorage(std::unique_ptr<SecureStore> secure, Options options, QObject *parent = nullptr);
    ~AppStorage() override;

    // Nothing when the key is absent, or when the store cannot be read (failed() tells).
    QCoro::Task<std::optional<QString>> read(QString key);
    // Stores the value. The failure, or nothing when stored; a failed write changes nothing that
    // was stored and is also announced through failed().
    QCoro::Task<std::optional<StoreError>> write(QString key, QString value);
    // The record under key as a JSON object; nothing when absent, not JSON, or not an object.
    QCoro::Task<std::optional<OJson>> readJson(QString key);
    QCoro::Task<std::optional<StoreError>> writeJson(QString key, OJson map);
    // The new value for a key from its current one; nothing leaves the key as it is.
    using Change = SecureStore::Change;
    // Applies change to the value as it is in the store at the moment of writing, which other
    // processes sharing the data directory may have changed since this one read it. change runs
    // synchronously, possibly more than once (its last run counts). The failure, as for write().
    QCoro::Task<std::optional<StoreError>> update(QString key, Change change);
    // 32 lowercase hexadecimal digits, created and stored on first use.
    QCoro::Task<QString> deviceId();
    QCoro::Task<std::optional<QString>> readToken();

    bool isDegraded() const { return m_fileStore != nullptr; }

Q_SIGNALS:
    void probeFinished();
    // A change could not be stored, or the store could not be read (once until it can be read
    // again): for the user to be told, whoever asked for the operation.
    void failed(const zelvo::StoreError &error);

private:
    QCoro::Task<> ensureBackend();
    QCoro::Task<> probe();
    QCoro::Task<> adoptFileStore();
    FileStore &degrade(const QString &failure);
    // The file store's value, announcing a store that cannot be read.
    std::optional<QString> fileValue(const QString &key);
    // Announces a failed change and gives it back.
    std::optional<StoreError> reported(std::optional<StoreError> failure);
    // One operation of the secure store, awaited on this storage's behalf (see the definition).
    template<typename Result>
    QCoro::Task<Result> onSecure(std::shared_ptr<SecureStore> store, QCoro::Task<Result> operation);

    enum class ProbeState { NotStarted, Running, Done };

    // Shared with the operations under way, which keep it until they finish.
    std::shared_ptr<SecureStore> m_secure;
    Options m_options;
    std::unique_ptr<FileStore> m_fileStore;
    ProbeState m_probe = ProbeState::NotStarted;
    std::optional<StoreError> m_readFailure; // announced already
};

} // namespace zelvo
