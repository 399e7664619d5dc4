#pragma once

#include "backend/BackendSettings.h"
#include "backend/AppEnv.h"
#include "storage/FileStore.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace zelvo {

class AnnouncementService;
class ApiClient;
class AppStorage;
class ConfigPinger;
class ConfigsController;
class ImportedConfigsController;
class LinkIntake;
class SubscriptionClient;
class SubscriptionsController;
class EndpointManager;
class Telemetry;
class ZelvoApi;
class AdGateController;
class AuthGate;
class LocaleState;
class SecureStore;
class SettingsController;
class SettingsField;
class StringsState;
class SelectedConnectState;
class VpnController;
class VpnCore;
struct AdsPolicy;

// The provider graph: creates every service on first use and owns it for the life of the
// process. "Read" is a getter; "watch" is a connection to the service's change signal.
// Later services are added as further lazy getters; tests build a container with test
// collaborators through Options.
class ServiceContainer : public QObject
{
    Q_OBJECT
public:
    struct Options {
        // The platform secure store; by default the keychain-backed vault in the data directory.
        std::function<std::unique_ptr<SecureStore>()> secureStore;
        QString fileStorePath = FileStore::defaultFilePath();
        // The latency tester of the configs controller; by default RealPing.
        std::function<std::unique_ptr<ConfigPinger>()> configPinger;
        // Origins, keys, mirrors and resolvers of the backend services; tests point them at loopback.
        BackendSettings backend = BackendSettings::fromBuild();
    };

    explicit ServiceContainer(QObject *parent = nullptr);
    explicit ServiceContainer(Options options, QObject *parent = nullptr);
    ~ServiceContainer() override;

    AppStorage *appStorage();                  // appStorageProvider
    AppEnvState *appEnv();                     // appEnvProvider
    SettingsController *settings();            // settingsProvider
    SettingsField *themeMode();                // themeModeProvider: ThemeMode
    SettingsField *accent();                   // accentProvider: AppAccent
    SettingsField *simpleTheme();              // simpleThemeProvider: bool
    SettingsField *language();                 // languageProvider: AppLanguage
    LocaleState *locale();                     // localeProvider: language code
    StringsState *strings();                   // stringsProvider: Strings
    AuthGate *authGate();                      // its bootstrap awaits EndpointManager::initialize
    EndpointManager *endpointManager();        // endpointManagerProvider
    // apiClientProvider: rebuilt for every new AppEnv; requests in flight keep the old one.
    std::shared_ptr<ApiClient> apiClient();
    std::shared_ptr<ZelvoApi> zelvoApi();      // zelvoApiProvider: rebuilt with the API client
    Telemetry *telemetry();                    // telemetryProvider
    AnnouncementService *announcementService(); // announcementServiceProvider
    QString appVersion() const;                // appVersionProvider
    VpnController *vpnController();            // vpnControllerProvider (creates the tunnel core)
    const AdsPolicy &adsPolicy();              // adsPolicyProvider
    AdGateController *adGate();                // adGateProvider
    SelectedConnectState *selectedConnect();   // selectedConnectProvider

    SubscriptionClient *subscriptionClient();  // _subDioProvider
    SubscriptionsController *subscriptions();  // subscriptionsProvider
    ImportedConfigsController *importedConfigs(); // importedConfigsProvider
    QCoro::Task<bool> configsRestored();       // configsRestoredProvider
    ConfigsController *configsController();    // configsControllerProvider
    // Links from outside and dropped configs, imported as the user's own; started by the dashboard.
    LinkIntake *linkIntake();

    // The default secure store of this platform for the given data directory.
    static std::unique_ptr<SecureStore> platformSecureStore(const QString &dataDirectory);

private:
    Options m_options;
    std::unique_ptr<AppStorage> m_appStorage;
    std::unique_ptr<AppEnvState> m_appEnv;
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<SettingsField> m_themeMode, m_accent, m_simpleTheme, m_language;
    std::unique_ptr<LocaleState> m_locale;
    std::unique_ptr<StringsState> m_strings;
    std::unique_ptr<AuthGate> m_authGate;
    std::unique_ptr<EndpointManager> m_endpointManager;
    std::shared_ptr<ApiClient> m_apiClient;
    std::shared_ptr<ZelvoApi> m_zelvoApi;
    bool m_apiClientWatched = false;
    std::unique_ptr<Telemetry> m_telemetry;
    std::unique_ptr<AnnouncementService> m_announcementService;
    std::unique_ptr<VpnCore> m_vpnCore;
    std::unique_ptr<VpnController> m_vpnController;
    std::unique_ptr<AdsPolicy> m_adsPolicy;
    std::unique_ptr<AdGateController> m_adGate;
    std::unique_ptr<SelectedConnectState> m_selectedConnect;
    std::unique_ptr<SubscriptionClient> m_subscriptionClient;
    std::unique_ptr<SubscriptionsController> m_subscriptions;
    std::unique_ptr<ImportedConfigsController> m_importedConfigs;
    std::unique_ptr<ConfigPinger> m_configPinger;
    std::unique_ptr<ConfigsController> m_configsController;
    std::unique_ptr<LinkIntake> m_linkIntake;
};

// The tray's toggle with what the container holds (see connectOrToggleWith(ConnectReads)).
QCoro::Task<> connectOrToggleWith(ServiceContainer &container);

} // namespace zelvo
