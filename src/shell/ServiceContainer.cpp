/*
 * Builds the app's services on demand and hands out the stored instance on later calls. A getter
 * that finds its slot empty calls the getters of what the new service needs, so one call can
 * create a whole chain: strings, locale, language, settings, storage. Where a dependency should be
 * read afresh or created late, a lambda calling its getter is passed instead of a pointer. The API
 * client and the API built on it are replaced during the container's life: a change of environment
 * drops both and the next call rebuilds them. The destructor releases users before what they use.
 */
#include "shell/ServiceContainer.h"

#include "l10n/LocaleProviders.h"
#include "backend/Announcement.h"
#include "backend/ApiClient.h"
#include "backend/EndpointManager.h"
#include "backend/Telemetry.h"
#include "l10n/Locale.h"
#include "shell/AppVersion.h"
#include "library/ConfigsController.h"
#include "library/ImportedConfigs.h"
#include "library/RealPingPinger.h"
#include "library/SubscriptionClient.h"
#include "library/Subscriptions.h"
#include "shell/AuthGate.h"
#include "shell/LinkIntake.h"
#include "storage/AppStorage.h"
#include "storage/Keychain.h"
#include "storage/SettingsController.h"
#include "storage/VaultStore.h"
#include "tunnel/AdGate.h"
#include "service/ServiceVpnCore.h"

#include <QFileInfo>
#include <QSysInfo>

#include "zelvo_build_settings.h"

namespace zelvo {

ServiceContainer::ServiceContainer(QObject *parent)
    : ServiceContainer(Options{}, parent)
{
}

ServiceContainer::ServiceContainer(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

ServiceContainer::~ServiceContainer()
{
    // Dependants before what they depend on.
    m_linkIntake.reset();
    // The controller was given a plain pointer to the pinger, so it has to go before it.
    m_configsController.reset();
    m_configPinger.reset();
    m_importedConfigs.reset();
    m_subscriptions.reset();
    m_subscriptionClient.reset();
    m_adGate.reset();
    m_vpnController.reset();
    m_vpnCore.reset();
    m_selectedConnect.reset();
    m_adsPolicy.reset();
    m_authGate.reset();
    m_announcementService.reset();
    m_telemetry.reset();
    m_zelvoApi.reset();
    m_apiClient.reset();
    m_endpointManager.reset();
    m_strings.reset();
    m_locale.reset();
    m_themeMode.reset();
    m_accent.reset();
    m_simpleTheme.reset();
    m_language.reset();
    m_settings.reset();
    m_appEnv.reset();
    m_appStorage.reset();
}

std::unique_ptr<SecureStore> ServiceContainer::platformSecureStore(const QString &dataDirectory)
{
    return std::make_unique<VaultStore>(std::make_shared<QtKeychainBackend>(QStringLiteral("zelvonet")),
                                        dataDirectory + QStringLiteral("/vault.bin"));
}

AppStorage *ServiceContainer::appStorage()
{
    if (!m_appStorage) {
        // A factory in the options replaces the vault altogether. Otherwise the vault lands beside
        // the file store: with that at /data/app/store.json, the directory passed on is /data/app
        // and the vault file is /data/app/vault.bin.
        auto secure = m_options.secureStore
                          ? m_options.secureStore()
                          : platformSecureStore(QFileInfo(m_options.fileStorePath).absolutePath());
        m_appStorage = std::make_unique<AppStorage>(std::move(secure),
                                                    AppStorage::Options{m_options.fileStorePath});
    }
    return m_appStorage.get();
}

AppEnvState *ServiceContainer::appEnv()
{
    if (!m_appEnv)
        m_appEnv = std::make_unique<AppEnvState>();
    return m_appEnv.get();
}

SettingsController *ServiceContainer::settings()
{
    if (!m_settings)
        m_settings = std::make_unique<SettingsController>(appStorage());
    return m_settings.get();
}

namespace {
// Creates the field for one settings member in the slot, or returns the one already there. The
// lambdas keep the member pointer, not a value, so they read from whichever settings they are
// given. Slot and member must stay paired: a filled slot ignores the member passed in.
template<typename Field>
SettingsField *field(std::unique_ptr<SettingsField> &slot, SettingsController *settings, Field AppSettings::*member)
{
    if (slot)
        return slot.get();
    if constexpr (std::is_enum_v<Field>) {
        // QML and comparisons see the enumeration's value; name gives its member name.
        slot = std::make_unique<SettingsField>(
            settings, [member](const AppSettings &s) { return QVariant(int(s.*member)); },
            [](const QVariant &v) { return enumName(Field(v.toInt())); });
    } else {
        slot = std::make_unique<SettingsField>(
            settings, [member](const AppSettings &s) { return QVariant::fromValue(s.*member); });
    }
    return slot.get();
}
} // namespace

SettingsField *ServiceContainer::themeMode() { return field(m_themeMode, settings(), &AppSettings::themeMode); }
SettingsField *ServiceContainer::accent() { return field(m_accent, settings(), &AppSettings::accent); }
SettingsField *ServiceContainer::simpleTheme() { return field(m_simpleTheme, settings(), &AppSettings::simpleTheme); }
SettingsField *ServiceContainer::language() { return field(m_language, settings(), &AppSettings::language); }

LocaleState *ServiceContainer::locale()
{
    if (!m_locale)
        m_locale = std::make_unique<LocaleState>(language());
    return m_locale.get();
}

StringsState *ServiceContainer::strings()
{
    if (!m_strings)
        m_strings = std::make_unique<StringsState>(locale());
    return m_strings.get();
}

AuthGate *ServiceContainer::authGate()
{
    if (!m_authGate) {
        // Local reads only; the gate swallows any failure of creation or initialisation.
        m_authGate = std::make_unique<AuthGate>([this] { return endpointManager()->initialize(); });
    }
    return m_authGate.get();
}

EndpointManager *ServiceContainer::endpointManager()
{
    if (!m_endpointManager) {
        // The manager publishes the environment it settles on through appEnv(), and apiClient()
        // listens to that object's change signal to drop a client built for the previous one.
        m_endpointManager = std::make_unique<EndpointManager>(
            [this](const AppEnv &env) { return appEnv()->set(env); },
            EndpointManager::settingsOriginReader(appStorage()), appStorage(), m_options.backend);
    }
    return m_endpointManager.get();
}

std::shared_ptr<ApiClient> ServiceContainer::apiClient()
{
    // The connection is made once and outlasts the clients; connecting at each creation would add
    // another for every new environment. The handler only drops the two pointers, so the new
    // client is built when somebody next asks for it.
    if (!m_apiClientWatched) {
        m_apiClientWatched = true;
        connect(appEnv(), &AppEnvState::changed, this, [this] {
            m_apiClient.reset();
            m_zelvoApi.reset();
        });
    }
    if (!m_apiClient) {
        AppStorage *storage = appStorage();
        EndpointManager *manager = endpointManager();
        ApiClient::Callbacks callbacks;
        // Device id and token are looked up when the client calls, not copied at creation, so a
        // token stored later needs no rebuild.
        callbacks.deviceId = [storage] { return storage->deviceId(); };
        callbacks.readToken = [storage] { return storage->readToken(); };
        callbacks.reportSuccess = [manager](const QString &origin) { manager->reportSuccess(origin); };
        callbacks.advanceOnFailure = [manager](QString origin) { return manager->advanceOnFailure(std::move(origin)); };
        callbacks.persian = [] { return persianFlag(); };
        m_apiClient = ApiClient::create(appEnv()->value(), std::move(callbacks), m_options.backend);
    }
    return m_apiClient;
}

std::shared_ptr<ZelvoApi> ServiceContainer::zelvoApi()
{
    // Asked for first because this call also sets up the watch on the environment, which clears
    // m_zelvoApi together with the client it was built on.
    auto client = apiClient();
    if (!m_zelvoApi)
        m_zelvoApi = std::make_shared<ZelvoApi>(client, std::make_shared<FreeHandshake>(m_options.backend.freeAccessKey,
                                                                                       m_options.backend.heartbeatKey));
    return m_zelvoApi;
}

Telemetry *ServiceContainer::telemetry()
{
    if (!m_telemetry) {
        AppStorage *storage = appStorage();
        Telemetry::Deps deps;
        // A function instead of the client itself, so that telemetry reaches the current client
        // after a rebuild.
        deps.apiClient = [this] { return apiClient(); };
        deps.deviceId = [storage] { return storage->deviceId(); };
        // The bare version, without the build number that appVersion() adds.
        deps.appVersion = [] { return QString::fromUtf8(build::kAppVersion); };
        deps.osVersion = [] { return QSysInfo::prettyProductName(); };
        deps.heartbeatKey = m_options.backend.heartbeatKey;
        m_telemetry = std::make_unique<Telemetry>(std::move(deps));
    }
    return m_telemetry.get();
}

AnnouncementService *ServiceContainer::announcementService()
{
    if (!m_announcementService)
        m_announcementService = std::make_unique<AnnouncementService>(
            zelvoApi(), [] { return QString::fromUtf8(build::kAppVersion); });
    return m_announcementService.get();
}

// The qualified name picks the free function; a plain appVersion() would call this member again
// without end.
QString ServiceContainer::appVersion() const { return zelvo::appVersion(); }

VpnController *ServiceContainer::vpnController()
{
    if (!m_vpnController) {
        // Through the tunnel service when one answers at connect time, else locally.
        m_vpnCore = std::make_unique<AutoVpnCore>();
        // The controller gets a plain pointer to the core, so the core is made first and released
        // after it. The lambda gives the settings as they are when it is called.
        m_vpnController = std::make_unique<VpnController>(m_vpnCore.get(), [this] { return settings()->state(); });
    }
    return m_vpnController.get();
}

const AdsPolicy &ServiceContainer::adsPolicy()
{
    if (!m_adsPolicy)
        m_adsPolicy = std::make_unique<AdsPolicy>();
    return *m_adsPolicy;
}

AdGateController *ServiceContainer::adGate()
{
    if (!m_adGate) {
        // Both lambdas do their work when the gate calls them: the first returns a copy of the
        // policy, the second the free configs listed at that moment, without their ping results.
        // Creating the gate therefore does not yet create the configs controller.
        m_adGate = std::make_unique<AdGateController>(vpnController(), [this] { return adsPolicy(); }, [this] {
            QList<ConfigEntry> free;
            for (const PingedConfig &c : configsController()->state().freeConfigs)
                free << c.entry;
            return free;
        });
    }
    return m_adGate.get();
}

SelectedConnectState *ServiceContainer::selectedConnect()
{
    if (!m_selectedConnect)
        m_selectedConnect = std::make_unique<SelectedConnectState>();
    return m_selectedConnect.get();
}

SubscriptionClient *ServiceContainer::subscriptionClient()
{
    if (!m_subscriptionClient)
        m_subscriptionClient = std::make_unique<SubscriptionClient>();
    return m_subscriptionClient.get();
}

SubscriptionsController *ServiceContainer::subscriptions()
{
    if (!m_subscriptions)
        m_subscriptions = std::make_unique<SubscriptionsController>(appStorage(), subscriptionClient());
    return m_subscriptions.get();
}

ImportedConfigsController *ServiceContainer::importedConfigs()
{
    if (!m_importedConfigs)
        m_importedConfigs = std::make_unique<ImportedConfigsController>(appStorage());
    return m_importedConfigs.get();
}

QCoro::Task<bool> ServiceContainer::configsRestored()
{
    // Qualified because this member hides the free function of the same name. The arguments create
    // both controllers if they do not exist yet.
    return zelvo::configsRestored(subscriptions(), importedConfigs());
}

ConfigsController *ServiceContainer::configsController()
{
    if (!m_configsController) {
        // Kept in a member because the controller takes only a plain pointer to it.
        m_configPinger = m_options.configPinger ? m_options.configPinger() : std::make_unique<RealPingPinger>();
        ConfigsController::Options options;
        options.strings = [this] { return strings()->value(); };
        m_configsController = std::make_unique<ConfigsController>(appStorage(), settings(), subscriptions(),
                                                                  importedConfigs(), m_configPinger.get(), options);
        // The groups' labels follow the language without waiting for the next refresh.
        connect(strings(), &StringsState::changed, m_configsController.get(), &ConfigsController::relabel);
    }
    return m_configsController.get();
}

LinkIntake *ServiceContainer::linkIntake()
{
    if (!m_linkIntake) {
        LinkIntake::Services services;
        services.imported = importedConfigs();
        // The configs controller is looked up when an import has added something, so creating the
        // intake does not create it.
        services.refreshConfigs = [this] { configsController()->softRefresh(); };
        services.strings = strings();
        m_linkIntake = std::make_unique<LinkIntake>(std::move(services));
    }
    return m_linkIntake.get();
}

// Creates the three services if they are not there yet, then hands over to the ConnectReads
// overload. Nothing is awaited here: the caller receives that overload's own task.
QCoro::Task<> connectOrToggleWith(ServiceContainer &container)
{
    return connectOrToggleWith(ConnectReads{container.vpnController(), container.selectedConnect(), container.adGate()});
}

} // namespace zelvo
