/*
 * Hands one set of services to QML, tied to the life of one engine. provide() makes the object as
 * the engine's direct child, and create() later looks it up there when QML asks for the singleton,
 * so provide() has to run first. The constructor fills in the adaptors it was not given and turns
 * storage failures into a signal, while several getters simply forward to the container.
 */
#include "AppServices.h"
#include "ToolkitTranslation.h"

#include "PrivacyPolicy.h"
#include "ScreenWiring.h"
#include "shell/AppVersion.h"
#include "l10n/Format.h"
#include "shell/ServiceContainer.h"
#include "storage/AppStorage.h"
#include "util/Log.h"

#include <QElapsedTimer>
#include <QQmlEngine>

namespace zelvo {

AppServices *AppServices::provide(QQmlEngine &engine, ServiceContainer &container, Ui ui)
{
    // The engine's own child: create() finds it there, and it goes with the engine.
    return new AppServices(&container, ui, &engine);
}

AppServices *AppServices::provide(QQmlEngine &engine, ServiceContainer &container)
{
    // An empty Ui leaves its four pointers null, so the constructor makes every adaptor itself.
    return provide(engine, container, Ui{});
}

AppServices *AppServices::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    // Looks only among direct children, where provide() puts the object. A null engine gives null
    // too and ends in the same fatal message.
    auto *services = qmlEngine ? qmlEngine->findChild<AppServices *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!services)
        qFatal("[ui] this QML engine has no App: AppServices::provide() was not called before loading QML");
    // The engine holds it as its child and must not delete it as a JavaScript object.
    QJSEngine::setObjectOwnership(services, QJSEngine::CppOwnership);
    return services;
}

AppServices::AppServices(ServiceContainer *container, Ui ui, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_ui(ui)
{
    m_settings = new UiSettings(container->settings(), this);
    // An adaptor passed in is used as it is; this object does not take it as a child.
    if (!m_ui.settingsView)
        m_ui.settingsView = new SettingsView(container->settings(), container->strings(), this);
    if (!m_ui.dashboard)
        m_ui.dashboard = new DashboardServices(this);
    if (!m_ui.connect)
        m_ui.connect = createConnectView(*container, this);
    if (!m_ui.manage)
        m_ui.manage = createManageView(*container, this);
    m_files = new FilePick(container->strings(), this);
    new ToolkitTranslation(container->strings(), this);
    // Whatever part of the app stored or read, the user learns that it was not stored.
    connect(container->appStorage(), &AppStorage::failed, this, [this](const StoreError &error) {
        Q_EMIT storeFailed(storeErrorMessage(m_container->strings()->value(), error));
    });
}

AuthGate *AppServices::authGate() const { return m_container->authGate(); }
LocaleState *AppServices::locale() const { return m_container->locale(); }
StringsState *AppServices::strings() const { return m_container->strings(); }
LinkIntake *AppServices::links() const { return m_container->linkIntake(); }
// The qualifier matters: a plain appVersion() here would find this method and call itself without
// end.
QString AppServices::appVersion() const { return zelvo::appVersion(); }
QString AppServices::privacyPolicy(const QString &locale) const { return privacyPolicyText(locale); }

void AppServices::reportMilestone(const QString &name)
{
    logLine(QStringLiteral("[shell] %1").arg(name));
}

} // namespace zelvo
