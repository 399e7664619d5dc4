// Renders the app's screens offscreen to PNG files so a person can look at them:
// zelvonet-screenshots OUTDIR. Every scene in dark, light and simple themes, in English and
// Persian, at 360 x 750, with a fresh store in a temporary directory.

#include "AppServices.h"
#include "DashboardServices.h"
#include "SettingsView.h"
#include "shell/ServiceContainer.h"
#include "storage/AppStorage.h"
#include "storage/SecureStore.h"
#include "storage/SettingsController.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoro/QCoroTask>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(ZelvonetPlugin)

namespace {

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, int ms = 20000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (condition())
            return true;
        settle(20);
    }
    return condition();
}

// No secure store here: everything goes to the JSON file in the temporary directory.
class NoSecureStore final : public zelvo::SecureStore
{
public:
    QCoro::Task<ReadResult> read(QString) override { co_return ReadResult{false, std::nullopt, QStringLiteral("none")}; }
    QCoro::Task<Status> write(QString, QString) override { co_return Status{false, QStringLiteral("none")}; }
    QCoro::Task<Status> remove(QString) override { co_return Status{false, QStringLiteral("none")}; }
};

struct Look {
    const char *name;
    const char *settings; // the stored settings record
};

class Shooter
{
public:
    Shooter(QString outDir, QString prefix)
        : m_out(std::move(outDir))
        , m_prefix(std::move(prefix))
    {
    }

    bool grab(QQuickWindow *window, const QString &scene)
    {
        settle(700); // entrance animations
        const QImage image = window->grabWindow();
        const QString path = QDir(m_out).filePath(m_prefix + QLatin1Char('-') + scene + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    }

private:
    QString m_out;
    QString m_prefix;
};

int shootLook(const QString &outDir, const Look &look, const QString &language)
{
    QTemporaryDir dir;
    zelvo::ServiceContainer::Options options;
    options.secureStore = [] { return std::make_unique<NoSecureStore>(); };
    options.fileStorePath = dir.filePath(QStringLiteral("store.json"));
    zelvo::ServiceContainer container(options);
    QString record = QString::fromLatin1(look.settings);
    record.insert(1, QStringLiteral("\"language\":\"%1\",").arg(language));
    QCoro::waitFor(container.appStorage()->write(QStringLiteral("zelvo_settings"), record));
    QCoro::waitFor(container.settings()->loaded());

    zelvo::SettingsView settingsView(container.settings(), container.strings());
    zelvo::DashboardServices dashboard;
    zelvo::AppServices::setContainer(&container, {&settingsView, &dashboard});
    Shooter shooter(outDir, QStringLiteral("%1-%2").arg(QLatin1String(look.name), language));
    int failures = 0;

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));

    // The splash on its own: the gate would leave it at once without a backend to wait for.
    {
        QQmlComponent splash(&engine);
        splash.setData("import QtQuick\nimport Zelvonet\n"
                       "Window { width: 360; height: 750; visible: true; color: ZelvoTokens.background\n"
                       "  required property bool dark; required property bool simple; required property string accent\n"
                       "  Component.onCompleted: { ZelvoTokens.dark = dark; ZelvoTokens.simple = simple; ZelvoTokens.accent = accent }\n"
                       "  AuroraBackground { anchors.fill: parent; dark: ZelvoTokens.dark; simple: ZelvoTokens.simple\n"
                       "    SplashScreen { anchors.fill: parent } } }",
                       QUrl(QStringLiteral("qrc:/Zelvonet/qml/SplashShot.qml")));
        const zelvo::AppSettings &st = container.settings()->state();
        std::unique_ptr<QObject> window(splash.createWithInitialProperties(
            {{QStringLiteral("dark"), st.themeMode == zelvo::ThemeMode::dark},
             {QStringLiteral("simple"), st.simpleTheme},
             {QStringLiteral("accent"), zelvo::enumName(st.accent)}}));
        if (auto *w = qobject_cast<QQuickWindow *>(window.get()))
            failures += !shooter.grab(w, QStringLiteral("01-splash"));
        else
            std::fprintf(stderr, "%s\n", qPrintable(splash.errorString())), ++failures;
    }

    engine.load(QUrl(QStringLiteral("qrc:/Zelvonet/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    auto find = [window](const char *name) { return window->findChild<QObject *>(QString::fromLatin1(name)); };
    if (!waitFor([&] { return find("settingsScreen") != nullptr; }))
        return 1;

    failures += !shooter.grab(window, QStringLiteral("02-dashboard-connect"));
    dashboard.setTab(1);
    failures += !shooter.grab(window, QStringLiteral("03-dashboard-settings"));
    if (auto *list = find("settingsList")) {
        list->setProperty("contentY", std::max(0.0, list->property("contentHeight").toDouble() - window->height()));
        failures += !shooter.grab(window, QStringLiteral("04-dashboard-settings-end"));
        list->setProperty("contentY", 0);
    }

    QObject *screen = find("settingsScreen");
    const std::pair<const char *, const char *> popups[] = {
        {"theme", "themeSheet"}, {"language", "languageSheet"}, {"routing", "routingSheet"},
        {"dns", "dnsSheet"},     {"stack", "stackSheet"},       {"mtu", "mtuDialog"},
        {"restore", "restoreDialog"}, {"privacy", "privacySheet"},
    };
    int n = 5;
    for (const auto &[name, objectName] : popups) {
        QMetaObject::invokeMethod(screen, "open", Q_ARG(QVariant, QString::fromLatin1(name)));
        failures += !shooter.grab(window, QStringLiteral("%1-%2").arg(n++, 2, 10, QLatin1Char('0')).arg(QLatin1String(name)));
        if (QObject *popup = find(objectName))
            QMetaObject::invokeMethod(popup, "close");
        settle(300);
    }

    QObject *announcement = find("announcementDialog");
    QVariantMap a{{"id", "shot"},
                  {"title", language == QLatin1String("fa") ? QStringLiteral("نسخهٔ تازه") : QStringLiteral("A new version")},
                  {"body", language == QLatin1String("fa") ? QStringLiteral("سرورهای تازه اضافه شدند و اتصال سریع‌تر است.")
                                                           : QStringLiteral("New servers were added and connecting is faster.")},
                  {"buttonLabel", language == QLatin1String("fa") ? QStringLiteral("دریافت") : QStringLiteral("Get it")},
                  {"buttonUrl", "https://example.org"},
                  {"dismissible", true},
                  {"hasButton", true}};
    QMetaObject::invokeMethod(announcement, "show", Q_ARG(QVariant, a));
    failures += !shooter.grab(window, QStringLiteral("%1-announcement").arg(n++, 2, 10, QLatin1Char('0')));
    QMetaObject::invokeMethod(announcement, "close");
    settle(300);

    QObject *toasts = find("toastLayer");
    QVariant ignored;
    QMetaObject::invokeMethod(toasts, "show", Q_RETURN_ARG(QVariant, ignored),
                              Q_ARG(QVariant, container.strings()->t(QStringLiteral("backupCopied"))),
                              Q_ARG(QVariant, QStringLiteral("check_circle")), Q_ARG(QVariant, 5000));
    failures += !shooter.grab(window, QStringLiteral("%1-toast").arg(n++, 2, 10, QLatin1Char('0')));
    return failures;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const char *weight : {"Regular", "Medium", "SemiBold", "Bold"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Vazirmatn-%1.ttf").arg(QLatin1String(weight)));
    QGuiApplication::setFont(QFont(QStringLiteral("Vazirmatn")));
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(outDir);
    const Look looks[] = {
        {"dark", "{\"themeMode\":\"dark\",\"accent\":\"violet\"}"},
        {"light", "{\"themeMode\":\"light\",\"accent\":\"blue\"}"},
        {"simple", "{\"themeMode\":\"dark\",\"simpleTheme\":true,\"accent\":\"cyan\",\"mtu\":1400}"},
    };
    int failures = 0;
    for (const Look &look : looks) {
        for (const char *language : {"en", "fa"})
            failures += shootLook(outDir, look, QString::fromLatin1(language));
    }
    return failures == 0 ? 0 : 1;
}
