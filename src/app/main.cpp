// The GUI entry point: start-up in a fixed order, the event loop, then the teardown in order.

#include "AppFont.h"
#include "AppServices.h"
#include "DashboardServices.h"
#include "QmlImports.h"
#include "ScreenWiring.h"
#include "SettingsView.h"
#include "ui/DesktopIntegration.h"
#include "ui/GraphicsBackend.h"
#include "shell/AppVersion.h"
#include "shell/LinkIntake.h"
#include "shell/ServiceContainer.h"
#include "storage/FileStore.h"
#include "shell/SingleInstance.h"
#include "shell/TerminationSignals.h"
#include "tunnel/AdGate.h"
#include "tunnel/VpnController.h"
#include "util/Allocator.h"
#include "util/Log.h"
#include "util/PrivateFile.h"
#include "zelvo_build_settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSslSocket>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>
#include <cstdio>
#include <optional>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

Q_IMPORT_QML_PLUGIN(ZelvonetPlugin)

namespace {

// A Windows GUI program has no console of its own: what it prints for a command typed in a
// console goes to that console.
void useParentConsole()
{
#ifdef Q_OS_WIN
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
}

// True when the process was started from a console the user reads (which it then writes to):
// a terminal on Unix, the console of the parent on Windows. A start from the desktop, a browser
// or a link handler has none.
bool userConsole()
{
#ifdef Q_OS_WIN
    useParentConsole();
    return GetConsoleWindow() != nullptr;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

// A later start whose message the running instance did not take. Nothing is imported here (the
// running instance owns the data), so the user is told, and a link is given back to be added
// later: printed on the console, or in a message box when there is no console. The link, which
// may hold a password, never goes to output nobody watches (a desktop session's log).
int reportUnansweredInstance(const QString &link)
{
    const bool console = userConsole();
    if (link.isEmpty()) {
        std::fprintf(stderr, "zelvonet: another Zelvonet is running but does not answer\n");
    } else if (console) {
        std::fprintf(stderr, "zelvonet: another Zelvonet is running but does not answer; the link was not "
                             "imported. Here it is, to add once Zelvonet answers:\n");
        std::fflush(stderr);
        std::fprintf(stdout, "%s\n", link.toUtf8().constData());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "zelvonet: another Zelvonet is running but does not answer; the link was not "
                             "imported\n");
    }
    if (console)
        return 1;

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zelvonet"),
                    link.isEmpty() ? QStringLiteral("Zelvonet is already running but does not answer.")
                                   : QStringLiteral("Zelvonet is already running but does not answer, so the "
                                                    "link was not imported."),
                    QMessageBox::Close);
    if (link.isEmpty()) {
        box.setInformativeText(QStringLiteral("Wait a moment and try again. If it still does not answer, end the "
                                              "running Zelvonet and start it again."));
    } else {
        box.setInformativeText(QStringLiteral("Your link is below: copy it and add it once Zelvonet answers "
                                              "again, or end the running Zelvonet and open the link again."));
        box.setDetailedText(link);
        // The details (the link) are shown from the start.
        for (QAbstractButton *button : box.buttons()) {
            if (box.buttonRole(button) == QMessageBox::ActionRole)
                button->click();
        }
    }
    box.exec();
    return 1;
}

// The command line is read before the toolkit starts, so that "--help", "--version" and a
// mistyped option answer at once, without a display or another running instance. Returns the
// exit status when the process ends here.
std::optional<int> answerCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    QCommandLineParser parser;
    // Qt's own options are written with one dash ("-platform offscreen"), so every option is a
    // word here, never a bundle of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("Zelvonet, a proxy and VPN client."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("LINK"),
                                 QStringLiteral("A share link or subscription text to import as one of your configs "
                                                "(never connected by itself). A running Zelvonet receives it."),
                                 QStringLiteral("[LINK]"));
    // The toolkit's options, which QApplication takes off the command line itself; accepted
    // here, not listed in the help.
    const auto toolkitOptions = [&parser](std::initializer_list<const char *> names, bool takesValue) {
        for (const char *name : names) {
            QCommandLineOption option(QString::fromLatin1(name));
            if (takesValue)
                option.setValueName(QStringLiteral("value"));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    };
    toolkitOptions({"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
                    "qwindowtitle", "title", "qwindowicon", "icon", "session", "display", "name", "visual", "style",
                    "stylesheet", "qmljsdebugger"},
                   true);
    toolkitOptions({"reverse", "widgetcount", "testability", "nograb", "dograb", "sync"}, false);

    // Without an application object the parser cannot know the program's name.
    const auto usage = [&parser] {
        return parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("zelvonet"));
    };
    const bool ok = parser.parse(arguments);
    if (!ok || parser.isSet(help) || parser.isSet(version))
        useParentConsole();
    if (!ok) {
        std::fprintf(stderr, "zelvonet: %s\n\n%s", qPrintable(parser.errorText()), qPrintable(usage()));
        return 1;
    }
    if (parser.isSet(help)) {
        std::printf("%s", qPrintable(usage()));
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("zelvonet %s\n", qPrintable(zelvo::appVersion()));
        return 0;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;

    // 1. The toolkit, so platform services may be used before the first frame.
    zelvo::tuneAllocator();
    // Nothing this process creates is writable by group or others: the data directory refuses
    // such files.
    zelvo::restrictCreationMode();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zelvonet"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zelvonet"));
    // The desktop entry's name without ".desktop": Wayland shells find the icon and name by it.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(zelvo::build::kAppId));

    // One app per user: a later start ("zelvonet LINK", or a second click) hands its link to the
    // running instance, which imports it and shows its window, and ends here.
    const QString launchLink = zelvo::LinkIntake::launchLink(QCoreApplication::arguments());
    zelvo::SingleInstance instance(zelvo::SingleInstance::defaultServerName());
    switch (instance.start(launchLink)) {
    case zelvo::SingleInstance::Role::handedOver:
        return 0;
    case zelvo::SingleInstance::Role::unanswered:
        return reportUnansweredInstance(launchLink);
    case zelvo::SingleInstance::Role::primary:
    case zelvo::SingleInstance::Role::alone:
        break;
    }
    QApplication::setWindowIcon(zelvo::DesktopIntegration::appIcon());
    // Where OpenGL could only rasterise in software, the software renderer repaints only what
    // changed, and the code generator of the software OpenGL is never loaded.
    if (zelvo::chooseSceneGraphBackend())
        zelvo::logLine(QStringLiteral("[ui] no GPU for OpenGL: drawing with the software renderer"));
    zelvo::loadAppFonts();
    // The TLS library loads on a worker while the window and the splash come up, so that the
    // backend's first HTTPS request (the health check, just before the dashboard) finds it ready
    // instead of loading it on the UI thread.
    QThreadPool::globalInstance()->start([] { QSslSocket::supportsSsl(); });

    // The system's requests to end the app (a desktop session ending, Ctrl-C) arrive on the
    // event loop from here on, even before it runs.
    zelvo::TerminationSignals termination;

    // 2. Tray set-up; the window joins it once the root view exists. (3. Orientation has no
    // meaning on the desktop.)
    zelvo::DesktopIntegration &desktop = zelvo::DesktopIntegration::instance();
    desktop.init();
    // Every way out (the tray's quit, those requests, closing the window with no tray) goes
    // through the desktop side's quit, which ends the event loop here; the teardown below follows.
    QObject::connect(&termination, &zelvo::TerminationSignals::received, &desktop, &zelvo::DesktopIntegration::quit);
    QObject::connect(&desktop, &zelvo::DesktopIntegration::quitRequested, &app, [] { QCoreApplication::exit(0); });

    // A data directory another user owns or may write to is refused: its records could be planted.
    if (const auto problem = zelvo::FileStore::directoryProblem(zelvo::FileStore::directoryFromEnvironment())) {
        zelvo::logLine(QStringLiteral("[storage] ") + *problem);
        QMessageBox::critical(nullptr, QStringLiteral("Zelvonet"), *problem);
        return 1;
    }

    // 4.-5. The provider container, alive until the teardown.
    auto container = std::make_unique<zelvo::ServiceContainer>();

    // 6. The tray follows the tunnel from here on; this creates the VPN controller and its core.
    zelvo::VpnController *vpn = container->vpnController();
    QObject::connect(vpn, &zelvo::VpnController::runtimeChanged, &desktop, [vpn, &desktop] {
        const zelvo::VpnRuntime &rt = vpn->runtime();
        desktop.setRuntime({rt.status, rt.activeRemark});
    });
    desktop.attach([c = container.get()] { zelvo::connectOrToggleWith(*c); });

    // Links from outside are imported (never connected) once the dashboard has started the
    // intake; each later start also brings the window up.
    zelvo::LinkIntake *links = container->linkIntake();
    links->offer(launchLink);
    QObject::connect(&instance, &zelvo::SingleInstance::linkReceived, links, &zelvo::LinkIntake::offer);
    QObject::connect(&instance, &zelvo::SingleInstance::activationRequested, &desktop,
                     &zelvo::DesktopIntegration::showWindow);

    // The screens' adaptors, given the services they call.
    auto settingsView = std::make_unique<zelvo::SettingsView>(container->settings(), container->strings());
    auto dashboard = std::make_unique<zelvo::DashboardServices>();
    auto clipboard = std::make_unique<zelvo::SystemClipboard>();
    zelvo::connectScreens(*container, *settingsView, *dashboard, *clipboard);

    // 7. The root view. A root that cannot be built shows its error instead.
    QStringList errors;
    auto engine = std::make_unique<QQmlApplicationEngine>();
    zelvo::importAppModules(*engine);
    // The engine's singleton App: the container and the screens' adaptors as QML sees them.
    zelvo::AppServices::provide(*engine, *container, {settingsView.get(), dashboard.get()});
    QObject::connect(engine.get(), &QQmlApplicationEngine::warnings, engine.get(), [&errors](const QList<QQmlError> &list) {
        for (const QQmlError &e : list)
            errors.append(e.toString());
    });
    // Hidden until the desktop integration has sized and centred it, so it never shows at the
    // wrong size first.
    engine->setInitialProperties({{QStringLiteral("visible"), false}});
    engine->load(QUrl(QStringLiteral("qrc:/Zelvonet/qml/Main.qml")));
    if (engine->rootObjects().isEmpty()) {
        engine->setInitialProperties({{QStringLiteral("message"), errors.join(QLatin1Char('\n'))}});
        engine->load(QUrl(QStringLiteral("qrc:/Zelvonet/qml/ErrorWindow.qml")));
    } else if (auto *window = qobject_cast<QWindow *>(engine->rootObjects().first())) {
        desktop.setWindow(window);
        window->show();
    }
    // Not even the error could be shown: the process ends with a failure.
    const int status = engine->rootObjects().isEmpty() ? 1 : app.exec();

    // The teardown, in this order, once the event loop has ended. No suspended coroutine is
    // resumed from here on, so none runs on into what goes down below.
    // a. The tray icon and its menu (never inside the menu's own event handling, where the quit
    //    was chosen), and the desktop side's hold on the window and the container.
    desktop.shutdown();
    // b. The window (the engine's root object), then the QML engine with its singletons: the
    //    screens' views over the services.
    engine.reset();
    // c. The screens' adaptors, then the container with every service. A running tunnel engine
    //    is stopped by its wrapper once this process is gone.
    clipboard.reset();
    dashboard.reset();
    settingsView.reset();
    container.reset();
    return status;
}
