// The GUI entry point: start-up in a fixed order, then the event loop.

#include "AppServices.h"
#include "DashboardServices.h"
#include "ScreenWiring.h"
#include "SettingsView.h"
#include "shell/DesktopIntegration.h"
#include "shell/ServiceContainer.h"
#include "tunnel/AdGate.h"
#include "tunnel/VpnController.h"

#include <QApplication>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(ZelvonetPlugin)

namespace {

void loadAppFonts()
{
    for (const char *weight : {"Regular", "Medium", "SemiBold", "Bold"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Vazirmatn-%1.ttf").arg(QLatin1String(weight)));
    QFont font(QStringLiteral("Vazirmatn"));
    QGuiApplication::setFont(font);
}

} // namespace

int main(int argc, char *argv[])
{
    // 1. The toolkit, so platform services may be used before the first frame.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zelvonet"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zelvonet"));
    QApplication::setWindowIcon(zelvo::DesktopIntegration::appIcon());
    loadAppFonts();

    // 2. Tray set-up; the window joins it once the root view exists. (3. Orientation has no
    // meaning on the desktop.)
    zelvo::DesktopIntegration &desktop = zelvo::DesktopIntegration::instance();
    desktop.init();

    // 4.-5. The provider container, alive until the process ends.
    zelvo::ServiceContainer container;

    // 6. The tray follows the tunnel from here on; this creates the VPN controller and its core.
    zelvo::VpnController *vpn = container.vpnController();
    QObject::connect(vpn, &zelvo::VpnController::runtimeChanged, &desktop, [vpn, &desktop] {
        const zelvo::VpnRuntime &rt = vpn->runtime();
        desktop.setRuntime({rt.status, rt.activeRemark});
    });
    desktop.attach([&container] { zelvo::connectOrToggleWith(container); });

    // The screens' adaptors, given the services they call.
    zelvo::SettingsView settingsView(container.settings(), container.strings());
    zelvo::DashboardServices dashboard;
    zelvo::SystemClipboard clipboard;
    zelvo::connectScreens(container, settingsView, dashboard, clipboard);
    zelvo::AppServices::setContainer(&container, {&settingsView, &dashboard});

    // 7. The root view. A root that cannot be built shows its error instead.
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/")); // the module "Zelvonet" and its folders
    QStringList errors;
    QObject::connect(&engine, &QQmlApplicationEngine::warnings, &engine, [&errors](const QList<QQmlError> &list) {
        for (const QQmlError &e : list)
            errors.append(e.toString());
    });
    // Hidden until the desktop integration has sized and centred it, so it never shows at the
    // wrong size first.
    engine.setInitialProperties({{QStringLiteral("visible"), false}});
    engine.load(QUrl(QStringLiteral("qrc:/Zelvonet/qml/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        engine.setInitialProperties({{QStringLiteral("message"), errors.join(QLatin1Char('\n'))}});
        engine.load(QUrl(QStringLiteral("qrc:/Zelvonet/qml/ErrorWindow.qml")));
        if (engine.rootObjects().isEmpty())
            return 1;
        return app.exec();
    }
    auto *window = qobject_cast<QWindow *>(engine.rootObjects().first());
    desktop.setWindow(window);
    if (window)
        window->show();
    return app.exec();
}
