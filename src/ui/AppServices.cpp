#include "AppServices.h"

#include "shell/ServiceContainer.h"
#include "util/Log.h"

#include <QElapsedTimer>
#include <QQmlEngine>

namespace zelvo {

namespace {
ServiceContainer *g_container = nullptr;
}

void AppServices::setContainer(ServiceContainer *container) { g_container = container; }

AppServices *AppServices::create(QQmlEngine *, QJSEngine *engine)
{
    Q_ASSERT_X(g_container, "AppServices", "setContainer() must be called before QML starts");
    return new AppServices(g_container, engine);
}

AppServices::AppServices(ServiceContainer *container, QObject *parent)
    : QObject(parent)
    , m_container(container)
{
}

SettingsController *AppServices::settings() const { return m_container->settings(); }
SettingsField *AppServices::themeMode() const { return m_container->themeMode(); }
SettingsField *AppServices::accent() const { return m_container->accent(); }
SettingsField *AppServices::simpleTheme() const { return m_container->simpleTheme(); }
SettingsField *AppServices::language() const { return m_container->language(); }
AuthGate *AppServices::authGate() const { return m_container->authGate(); }

void AppServices::reportMilestone(const QString &name)
{
    logLine(QStringLiteral("[shell] %1").arg(name));
}

} // namespace zelvo
