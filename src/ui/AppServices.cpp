#include "AppServices.h"

#include "PrivacyPolicy.h"
#include "ScreenWiring.h"
#include "shell/AppVersion.h"
#include "shell/ServiceContainer.h"
#include "util/Log.h"

#include <QElapsedTimer>
#include <QQmlEngine>

namespace zelvo {

namespace {
ServiceContainer *g_container = nullptr;
AppServices::Ui g_ui;
}

void AppServices::setContainer(ServiceContainer *container) { setContainer(container, Ui{}); }

void AppServices::setContainer(ServiceContainer *container, Ui ui)
{
    g_container = container;
    g_ui = ui;
}

AppServices *AppServices::create(QQmlEngine *, QJSEngine *engine)
{
    Q_ASSERT_X(g_container, "AppServices", "setContainer() must be called before QML starts");
    return new AppServices(g_container, g_ui, engine);
}

AppServices::AppServices(ServiceContainer *container, Ui ui, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_ui(ui)
{
    if (!m_ui.settingsView)
        m_ui.settingsView = new SettingsView(container->settings(), container->strings(), this);
    if (!m_ui.dashboard)
        m_ui.dashboard = new DashboardServices(this);
    if (!m_ui.connect)
        m_ui.connect = createConnectView(*container, this);
    if (!m_ui.manage)
        m_ui.manage = createManageView(*container, this);
    m_files = new FilePick(container->strings(), this);
}

SettingsController *AppServices::settings() const { return m_container->settings(); }
SettingsField *AppServices::themeMode() const { return m_container->themeMode(); }
SettingsField *AppServices::accent() const { return m_container->accent(); }
SettingsField *AppServices::simpleTheme() const { return m_container->simpleTheme(); }
SettingsField *AppServices::language() const { return m_container->language(); }
AuthGate *AppServices::authGate() const { return m_container->authGate(); }
LocaleState *AppServices::locale() const { return m_container->locale(); }
StringsState *AppServices::strings() const { return m_container->strings(); }
LinkIntake *AppServices::links() const { return m_container->linkIntake(); }
QString AppServices::appVersion() const { return zelvo::appVersion(); }
QString AppServices::privacyPolicy(const QString &locale) const { return privacyPolicyText(locale); }

void AppServices::reportMilestone(const QString &name)
{
    logLine(QStringLiteral("[shell] %1").arg(name));
}

} // namespace zelvo
