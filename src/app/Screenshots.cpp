// Renders the app's screens offscreen to PNG files so a person can look at them:
// zelvonet-screenshots OUTDIR. Every scene in dark, light and simple themes, in English and
// Persian, at 360 x 750, with a fresh store in a temporary directory. The connect screen's scenes
// run the app again over records written before it starts (subscriptions, imported configs,
// cached latencies) and set the tunnel's state and the lists' scroll from here; nothing they
// hold is ever contacted.

#include "AppFont.h"
#include "AppServices.h"
#include "ConnectView.h"
#include "DashboardServices.h"
#include "QmlImports.h"
#include "ScreenWiring.h"
#include "SettingsView.h"
#include "library/ConfigsController.h"
#include "library/ImportedConfigs.h"
#include "library/Subscriptions.h"
#include "shell/ServiceContainer.h"
#include "storage/AppStorage.h"
#include "storage/SecureStore.h"
#include "storage/SettingsController.h"
#include "tunnel/VpnController.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <cmath>
#include <cstdio>

// Drives the app's own QML and services and saves what the window shows as numbered PNG files. For
// each look and language, main runs shootLook and hands its last scene number to shootConnect, so
// the numbering runs on. The connect scenes build a Stage: records and settings are stored first,
// the window is shown after that, and then the view, its models and item properties are changed
// between grabs. Animations and suspended coroutines advance while an event loop runs, so the
// steps depend on settle and the two waitFor functions. The shoot functions return a count of
// failures, which main turns into the exit code.
Q_IMPORT_QML_PLUGIN(ZelvonetPlugin)

namespace {

// Runs a nested event loop instead of sleeping, so timers, animations, queued calls and suspended
// coroutines go on during the wait. Code that must not be re-entered should not be on the stack
// here.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tests the condition before each 20 ms step, so one that already holds returns without waiting,
// and once more after the last step. The default allows 1000 steps. Time spent inside the
// condition is not counted.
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
    // The three calls finish without suspending and answer false with an error text. ShelfStore
    // below differs: a key it does not hold is a successful read without a value.
    QCoro::Task<ReadResult> read(QString) override { co_return ReadResult{false, std::nullopt, QStringLiteral("none")}; }
    QCoro::Task<Status> write(QString, QString) override { co_return Status{false, QStringLiteral("none")}; }
    QCoro::Task<Status> remove(QString) override { co_return Status{false, QStringLiteral("none")}; }
};

struct Look {
    // Becomes the first part of the file names and is what --look is compared with.
    const char *name;
    // Must be a JSON object with at least one member, because the language goes in right after the
    // opening brace with a comma behind it. An empty object would turn into {"language":"en",},
    // which is not valid JSON.
    const char *settings; // the stored settings record
};

// A secure store in memory whose reads of the held keys wait until they are let go, so that a
// scene can show the app before a stored list has loaded.
struct Shelf {
    QHash<QString, QString> values;
    // Keys whose reads are kept waiting. Writes and removals do not look at this set.
    QSet<QString> held;
};

// The store object belongs to the container, while the scene keeps its own pointer to the same
// Shelf and can change the held keys from outside at any time.
class ShelfStore final : public zelvo::SecureStore
{
public:
    explicit ShelfStore(std::shared_ptr<Shelf> shelf)
        : m_shelf(std::move(shelf))
    {
    }
    QCoro::Task<ReadResult> read(QString key) override
    {
        // The copy lives in the coroutine's frame, so the shelf outlasts the waits below even if
        // the store is destroyed meanwhile. Past the first co_await, use this copy and not
        // m_shelf.
        const std::shared_ptr<Shelf> shelf = m_shelf;
        // Letting a key go needs no signal: the read notices at its next 20 ms poll, provided an
        // event loop is running.
        while (shelf->held.contains(key))
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        // Looked up after the wait, so a value written while the key was held is the one returned.
        const auto it = shelf->values.constFind(key);
        co_return ReadResult{true, it == shelf->values.cend() ? std::nullopt : std::optional<QString>(*it), {}};
    }
    QCoro::Task<Status> write(QString key, QString value) override
    {
        m_shelf->values.insert(key, value);
        co_return Status{true, {}};
    }
    QCoro::Task<Status> remove(QString key) override
    {
        m_shelf->values.remove(key);
        co_return Status{true, {}};
    }

private:
    std::shared_ptr<Shelf> m_shelf;
};

// Latencies without a network: batches measure nothing, and a single ping stays under way until
// `hold` is cleared (the row's spinner), then reports 120 ms.
class HeldPinger final : public zelvo::ConfigPinger
{
public:
    // The flag is shared with the Stage, which clears it when it is torn down; until then a single
    // ping does not finish.
    explicit HeldPinger(std::shared_ptr<bool> hold)
        : m_hold(std::move(hold))
    {
    }
    // Returns without calling the result callback, so a batch leaves the stored latencies in the
    // scenes as they were.
    QCoro::Task<> pingBatch(QStringList, OnResult, ShouldCancel) override { co_return; }
    QCoro::Task<Result> pingOne(QString) override
    {
        // Copied into the coroutine's frame for the same reason as in ShelfStore::read: the pinger
        // may go away while this is suspended.
        const std::shared_ptr<bool> hold = m_hold;
        while (*hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return Result{120, std::nullopt};
    }

private:
    std::shared_ptr<bool> m_hold;
};

class Shooter
{
public:
    Shooter(QString outDir, QString prefix)
        : m_out(std::move(outDir))
        , m_prefix(std::move(prefix))
    {
    }

    // Gives false when the window yields no image or the file cannot be written. Callers add the
    // negated result to their failure count, so one bad scene does not stop the rest.
    bool grab(QQuickWindow *window, const QString &scene)
    {
        // The wait also lets bindings and layouts follow whatever the caller changed just before,
        // so callers need no wait of their own ahead of a grab.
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

// The next scene's file name: its number and its name.
QString scene(int &n, const char *name)
{
    // Uses n and then advances it, so the caller's counter is ready for the next scene. The number
    // is padded to two digits to keep files in order by name: n = 7 with "theme" gives "07-theme"
    // and leaves n at 8.
    return QStringLiteral("%1-%2").arg(n++, 2, 10, QLatin1Char('0')).arg(QLatin1String(name));
}

// The stored settings record of a look in a language, with more members.
QString settingsRecord(const Look &look, const QString &language, const char *more = "")
{
    QString record = QString::fromLatin1(look.settings);
    // The extra members come without braces or a trailing comma. Language "en" with
    // "autoPing":false turns {"themeMode":"dark"} into
    // {"language":"en","autoPing":false,"themeMode":"dark"}.
    QString members = QStringLiteral("\"language\":\"%1\",").arg(language);
    if (*more)
        members += QString::fromLatin1(more) + QLatin1Char(',');
    // Index 1 is just behind the opening brace; the comma that ends the inserted members joins
    // them to the look's own first member.
    record.insert(1, members);
    return record;
}

// The QR share sheet with and without a config name, and the scanner page (no camera here).
int shootQr(Shooter &shooter, QQmlEngine &engine, QQuickWindow *window, const QString &language, int &n)
{
    const bool fa = language == QLatin1String("fa");
    // A sample link whose server lies in an address range reserved for documentation.
    const QString link = QStringLiteral(
        "vless://3f1c9a52-8d7e-4b0a-9c61-2e5d7f8a9b10@203.0.113.17:443?security=reality&sni=www.example.com"
        "&fp=chrome&pbk=Zq3mJ8r0x1vYb2N6kT4uH9wLp5cE7sA0dG3fR8yQ1iU&sid=6ba85179&type=tcp#de-1");
    int failures = 0;
    // Creates one QML object of the named type inside the running window. The caller owns the
    // result and gets null, with the QML error printed, when creation fails.
    auto make = [&](const char *type) -> QObject * {
        QQmlComponent component(&engine);
        // The text has no file of its own, so it is given a URL in the app's QML folder, against
        // which relative names would resolve.
        component.setData(QByteArray("import Zelvonet\n") + type + " {}", QUrl(QStringLiteral("qrc:/Zelvonet/qml/QrShot.qml")));
        // The parent is an initial property, so it is in place before the object's completion
        // handlers run. It is the visual parent and does not take over ownership.
        QObject *object = component.createWithInitialProperties({{QStringLiteral("parent"), QVariant::fromValue(window->contentItem())}});
        if (!object)
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return object;
    };
    const std::unique_ptr<QObject> sheet(make("QrSheet"));
    // The second pass has an empty remark, which picks the "qr-sheet-no-name" file name.
    for (const QString &remark : {fa ? QStringLiteral("آلمان — سرور ۱") : QStringLiteral("Germany — server 1"), QString()}) {
        if (!sheet)
            break;
        // Untyped parameters of a QML function are QVariant to invokeMethod, so both strings are
        // passed as that type; with another type the method would not be matched.
        QMetaObject::invokeMethod(sheet.get(), "show", Q_ARG(QVariant, link), Q_ARG(QVariant, remark));
        failures += !shooter.grab(window, scene(n, remark.isEmpty() ? "qr-sheet-no-name" : "qr-sheet"));
        QMetaObject::invokeMethod(sheet.get(), "close");
        // Gives the closing sheet time to leave before it is shown again or the scanner opens over
        // it.
        settle(300);
    }
    const std::unique_ptr<QObject> scan(make("QrScanScreen"));
    if (scan) {
        QMetaObject::invokeMethod(scan.get(), "open");
        failures += !shooter.grab(window, scene(n, "qr-scan-no-camera"));
        scan->setProperty("_source", QStringLiteral("screen"));
        QVariant text;
        // No scan has run, so the message is fetched from the page's own problemText and put into
        // its message property by hand. That way the scene shows the app's wording in the current
        // language.
        QMetaObject::invokeMethod(scan.get(), "problemText", Q_RETURN_ARG(QVariant, text), Q_ARG(QVariant, 1));
        scan->setProperty("message", text);
        failures += !shooter.grab(window, scene(n, "qr-scan-nothing-found"));
        QMetaObject::invokeMethod(scan.get(), "close");
        settle(300);
    }
    // An object that could not be created adds one failure in place of its skipped scenes.
    return failures + !sheet + !scan;
}

// The advanced config editor over the app: its three tabs for a VLESS REALITY link, a
// Shadowsocks link and a WireGuard INI, the end of the form with its advanced options open, and
// the form's error after the address was cleared and Save pressed (the field, then the message).
int shootEditor(Shooter &shooter, QQmlEngine &engine, QQuickWindow *window, const QString &language, int &n)
{
    const bool fa = language == QLatin1String("fa");
    auto named = [fa](const QString &link, const char *en, const char *persian) {
        // Percent-encoding lets Persian letters and spaces stand in a link's fragment.
        return link + QLatin1Char('#') + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(fa ? persian : en)));
    };
    QQmlComponent component(&engine);
    component.setData("import Zelvonet\nAdvancedConfigEditor { title: Tr.t(\"editConfig\") }",
                      QUrl(QStringLiteral("qrc:/Zelvonet/qml/EditorShot.qml")));
    // Owned here, so the editor is destroyed on return while the window it is shown in still
    // exists.
    const std::unique_ptr<QObject> sheet(
        component.createWithInitialProperties({{QStringLiteral("parent"), QVariant::fromValue(window->contentItem())}}));
    if (!sheet) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // Taken step by step because the sheet exposes the editor and the editor exposes the form; a
    // missing link in that chain ends as a null form and the error below.
    QObject *editor = sheet->property("editor").value<QObject *>();
    QObject *form = editor ? editor->property("form").value<QObject *>() : nullptr;
    // The page is found through the visual tree: a popup's items are not all its QObject children.
    std::function<QQuickItem *(QQuickItem *)> find = [&find](QQuickItem *item) -> QQuickItem * {
        // A null item is returned as it is, so a sheet without a content item also ends in the
        // error below instead of a crash.
        if (!item || item->objectName() == QLatin1String("manualPage"))
            return item;
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *hit = find(child))
                return hit;
        }
        return nullptr;
    };
    QQuickItem *manualPage = find(sheet->property("contentItem").value<QQuickItem *>());
    if (!form || !manualPage) {
        std::fprintf(stderr, "the editor has no form\n");
        return 1;
    }
    // Loopback servers and made-up keys: nothing here is ever contacted.
    const QString reality = named(QStringLiteral("vless://3f1c9a52-8d7e-4b0a-9c61-2e5d7f8a9b10@127.0.0.40:443?security=reality"
                                                 "&type=tcp&encryption=none&sni=www.example.com&fp=chrome"
                                                 "&pbk=Zq3mJ8r0x1vYb2N6kT4uH9wLp5cE7sA0dG3fR8yQ1iU&sid=6ba85179"
                                                 "&flow=xtls-rprx-vision"),
                                  "Frankfurt Reality", "فرانکفورت ریالیتی");
    // The part before the @ is the Base64 form of method and password joined by a colon.
    const QString shadowsocks = named(QStringLiteral("ss://%1@127.0.0.41:8388")
                                          .arg(QString::fromLatin1(QByteArray("chacha20-ietf-poly1305:secret-pass").toBase64())),
                                      "Paris", "پاریس");
    const QString ini = QStringLiteral("[Interface]\nPrivateKey = cHFqouR8HSjqsROokTEdbWBtJZoncpv7QUJmv0U0CSU=\n"
                                       "Address = 10.7.0.2/32\nDNS = 1.1.1.1\n\n[Peer]\n"
                                       "PublicKey = cHVibGlja2V5cHVibGlja2V5cHVibGlja2V5cHViMDA=\n"
                                       "AllowedIPs = 0.0.0.0/0, ::/0\nEndpoint = 127.0.0.42:51820\n");
    struct Case {
        const char *name;
        QString uri;
        // Filled for the INI text, which has no fragment to carry a name. The two links bring
        // their own and leave this empty.
        QString remark;
    };
    const Case cases[] = {
        {"vless", reality, QString()},
        {"ss", shadowsocks, QString()},
        {"wireguard", ini, QString::fromUtf8(fa ? "وایرگارد دفتر" : "Office WireGuard")},
    };
    auto open = [&](const Case &c) {
        sheet->setProperty("uri", c.uri);
        // Set even when empty. The VLESS case is opened again after the WireGuard one and would
        // otherwise keep that one's remark.
        sheet->setProperty("remark", c.remark);
        QMetaObject::invokeMethod(sheet.get(), "open");
    };
    auto close = [&] {
        QMetaObject::invokeMethod(sheet.get(), "close");
        settle(300);
    };
    // The short wait comes first because contentHeight changes once the layout has followed the
    // new form state. The offset is clamped: content of 1200 in a page of 600 scrolls to 600,
    // content of 400 stays at 0.
    auto scrollToEnd = [&] {
        settle(100);
        const double end = manualPage->property("contentHeight").toDouble() - manualPage->property("height").toDouble();
        manualPage->setProperty("contentY", std::max(0.0, end));
    };
    int failures = 0;
    for (const Case &c : cases) {
        open(c);
        // The tab is not set before this grab, so the scene depends on the editor opening on its
        // manual form, also after the previous case was left on tab 2. The temporary Latin-1 text
        // lives until the end of the statement, long enough for scene to copy it.
        failures += !shooter.grab(window, scene(n, QStringLiteral("editor-%1-manual").arg(QLatin1String(c.name)).toLatin1().constData()));
        editor->setProperty("tab", 0);
        failures += !shooter.grab(window, scene(n, QStringLiteral("editor-%1-uri").arg(QLatin1String(c.name)).toLatin1().constData()));
        editor->setProperty("tab", 2);
        failures += !shooter.grab(window, scene(n, QStringLiteral("editor-%1-json").arg(QLatin1String(c.name)).toLatin1().constData()));
        close();
    }
    // A fresh open of the first case, for the scenes that need the form changed. Its advanced
    // options must be open before scrolling, since they make the page longer.
    open(cases[0]);
    form->setProperty("advanced", true);
    scrollToEnd();
    failures += !shooter.grab(window, scene(n, "editor-vless-manual-advanced"));
    // Clearing the address through the form makes Save refuse the config. The next grab shows
    // where the editor itself has scrolled, the one after that the end of the page.
    form->setProperty("address", QString());
    QMetaObject::invokeMethod(editor, "save");
    failures += !shooter.grab(window, scene(n, "editor-form-error-field")); // brought into view
    scrollToEnd();
    failures += !shooter.grab(window, scene(n, "editor-form-error"));
    close();
    return failures;
}

// Sets next just before the final return. The two early returns leave it untouched at main's 0,
// which tells main to skip the connect scenes of this look and language.
int shootLook(const QString &outDir, const Look &look, const QString &language, int &next)
{
    // Declared before the container, so it is destroyed after it and the store file's directory
    // outlasts the services using it.
    QTemporaryDir dir;
    zelvo::ServiceContainer::Options options;
    options.secureStore = [] { return std::make_unique<NoSecureStore>(); };
    options.fileStorePath = dir.filePath(QStringLiteral("store.json"));
    zelvo::ServiceContainer container(options);
    QString record = QString::fromLatin1(look.settings);
    record.insert(1, QStringLiteral("\"language\":\"%1\",").arg(language));
    // The record has to be stored before loaded() is awaited, and both come before the views
    // below, so the first frame already has this look and language.
    QCoro::waitFor(container.appStorage()->write(QStringLiteral("zelvo_settings"), record));
    QCoro::waitFor(container.settings()->loaded());

    zelvo::SettingsView settingsView(container.settings(), container.strings());
    zelvo::DashboardServices dashboard;
    Shooter shooter(outDir, QStringLiteral("%1-%2").arg(QLatin1String(look.name), language));
    int failures = 0;

    // Declared after the container and the views, so it goes first on return: the QML must be gone
    // before the objects it is bound to.
    QQmlApplicationEngine engine;
    zelvo::importAppModules(engine);
    zelvo::AppServices::provide(engine, container, {&settingsView, &dashboard});

    // The splash on its own: the gate would leave it at once without a backend to wait for.
    {
        // Main.qml, not loaded yet, is not there to set the theme, so this small window copies the
        // three values into ZelvoTokens itself. They are required properties, so creation fails if
        // one is not passed.
        QQmlComponent splash(&engine);
        splash.setData("import QtQuick\nimport Zelvonet\n"
                       "Window { width: 360; height: 750; visible: true; color: ZelvoTokens.background\n"
                       "  required property bool dark; required property bool simple; required property string accent\n"
                       "  Component.onCompleted: { ZelvoTokens.dark = dark; ZelvoTokens.simple = simple; ZelvoTokens.accent = accent }\n"
                       "  AuroraBackground { anchors.fill: parent; dark: ZelvoTokens.dark; simple: ZelvoTokens.simple\n"
                       "    SplashScreen { anchors.fill: parent } } }",
                       QUrl(QStringLiteral("qrc:/Zelvonet/qml/SplashShot.qml")));
        const zelvo::AppSettings &st = container.settings()->state();
        // Limited to this block, so the splash window is closed and deleted before the main window
        // loads. If creation failed the pointer is null, the cast gives null too, and the error
        // branch counts one failure.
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
    // Searches the QObject tree, which is enough for the named screens and dialogs here; findItem
    // below follows the visual tree for list delegates.
    auto find = [window](const char *name) { return window->findChild<QObject *>(QString::fromLatin1(name)); };
    // The root window can exist before its screens do. The lookups further down rely on the
    // settings screen being there, so a timeout ends this look.
    if (!waitFor([&] { return find("settingsScreen") != nullptr; }))
        return 1;

    failures += !shooter.grab(window, QStringLiteral("02-dashboard-connect"));
    dashboard.setTab(1);
    failures += !shooter.grab(window, QStringLiteral("03-dashboard-settings"));
    if (auto *list = find("settingsList")) {
        // The end is reckoned with the window's height and not below 0: content of 1000 in the 750
        // high window scrolls to 250.
        list->setProperty("contentY", std::max(0.0, list->property("contentHeight").toDouble() - window->height()));
        failures += !shooter.grab(window, QStringLiteral("04-dashboard-settings-end"));
        list->setProperty("contentY", 0);
    }

    // Each picker and dialog, as a tap on its row shows it: through the screen's `popup`.
    QObject *screen = find("settingsScreen");
    // The scenes up to here have fixed numbers 01 to 04. From 5 on, one counter is passed along by
    // reference, through the QR and editor scenes and into the connect screen's.
    int n = 5;
    for (const char *popup : {"theme", "language", "routing", "dns", "stack", "mtu", "restore", "privacy"}) {
        screen->setProperty("popup", QString::fromLatin1(popup));
        failures += !shooter.grab(window, QStringLiteral("%1-%2").arg(n++, 2, 10, QLatin1Char('0')).arg(QLatin1String(popup)));
        // Emptying the property closes the popup; the wait keeps its closing animation out of the
        // next picture.
        screen->setProperty("popup", QString());
        settle(300);
    }

    QVariantMap a{{"id", "shot"},
                  {"title", language == QLatin1String("fa") ? QStringLiteral("نسخهٔ تازه") : QStringLiteral("A new version")},
                  {"body", language == QLatin1String("fa") ? QStringLiteral("سرورهای تازه اضافه شدند و اتصال سریع‌تر است.")
                                                           : QStringLiteral("New servers were added and connecting is faster.")},
                  {"buttonLabel", language == QLatin1String("fa") ? QStringLiteral("دریافت") : QStringLiteral("Get it")},
                  {"buttonUrl", "https://example.org"},
                  {"dismissible", true},
                  {"hasButton", true}};
    // Shown by a direct call with sample data, since no backend delivers an announcement here.
    QMetaObject::invokeMethod(find("dashboardScreen"), "showAnnouncement", Q_ARG(QVariant, a));
    QObject *announcement = find("announcementDialog");
    failures += !shooter.grab(window, QStringLiteral("%1-announcement").arg(n++, 2, 10, QLatin1Char('0')));
    QMetaObject::invokeMethod(announcement, "close");
    settle(300);

    QObject *toasts = find("toastLayer");
    QVariant ignored;
    QMetaObject::invokeMethod(toasts, "show", Q_RETURN_ARG(QVariant, ignored),
                              Q_ARG(QVariant, container.strings()->t(QStringLiteral("backupCopied"))),
                              Q_ARG(QVariant, QStringLiteral("check_circle")), Q_ARG(QVariant, 5000));
    failures += !shooter.grab(window, QStringLiteral("%1-toast").arg(n++, 2, 10, QLatin1Char('0')));
    failures += shootQr(shooter, engine, window, language, n);
    failures += shootEditor(shooter, engine, window, language, n);
    next = n;
    return failures;
}


// --- the connect screen --------------------------------------------------------------------

// The item with this object name in the window, searched through the visual tree: list
// delegates are not QObject children of the window.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    // Depth first in the order of childItems, starting with the item itself, so the first match
    // wins if a name occurs twice. Null is accepted and gives null.
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *hit = findItem(child, name))
            return hit;
    }
    return nullptr;
}

// One run of the app for the connect screen: records written before its services start, a
// store that can hold a read back, a pinger that measures nothing, and the main window.
struct Stage {
    std::shared_ptr<Shelf> shelf = std::make_shared<Shelf>();
    // Starts true and is cleared in the destructor, so a ping started in a scene keeps its spinner
    // for the whole stage.
    std::shared_ptr<bool> pingHold = std::make_shared<bool>(true);
    QTemporaryDir dir;
    // From here to the engine, each member uses ones declared above it. Members are destroyed in
    // reverse, so keep this order when adding one.
    std::unique_ptr<zelvo::ServiceContainer> container;
    std::unique_ptr<zelvo::SettingsView> settingsView;
    std::unique_ptr<zelvo::DashboardServices> dashboard;
    std::unique_ptr<zelvo::ConnectView> view;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Both pointers are borrowed from the engine: null until show() has found them and dangling
    // once the engine is reset.
    QQuickWindow *window = nullptr;
    QQuickItem *screen = nullptr;

    Stage()
    {
        zelvo::ServiceContainer::Options options;
        // The factory captures its own reference to the shelf, so the container may call it
        // whenever it likes; the store it makes works on the same data the scene holds.
        options.secureStore = [shelf = shelf] { return std::make_unique<ShelfStore>(shelf); };
        options.fileStorePath = dir.filePath(QStringLiteral("store.json"));
        options.configPinger = [hold = pingHold] { return std::make_unique<HeldPinger>(hold); };
        container = std::make_unique<zelvo::ServiceContainer>(options);
    }
    ~Stage()
    {
        // What still waits on the store or on a ping finishes while its services are there.
        shelf->held.clear();
        *pingHold = false;
        // The waiting coroutines poll every 20 ms, so 200 ms leaves room for about ten polls after
        // the release.
        settle(200);
        // Done by hand, ahead of the members' own destruction, so the window goes while the views
        // and the container still exist.
        engine.reset();
    }

    // Blocks until the record is stored. Call it before the services load that key, or they start
    // from an empty list.
    void write(const char *key, const zelvo::OJson &record)
    {
        QCoro::waitFor(container->appStorage()->writeJson(QString::fromLatin1(key), record));
    }
    void loadSettings(const QString &record)
    {
        QCoro::waitFor(container->appStorage()->write(QString::fromLatin1(zelvo::StorageKeys::settings), record));
        QCoro::waitFor(container->settings()->loaded());
    }
    // Builds the views, then the engine, and loads the window last, because the QML needs its
    // services from the first binding on. Settings should be loaded beforehand.
    bool show()
    {
        settingsView = std::make_unique<zelvo::SettingsView>(container->settings(), container->strings());
        dashboard = std::make_unique<zelvo::DashboardServices>();
        // Created without a QObject parent, so the unique_ptr is its one owner.
        view.reset(zelvo::createConnectView(*container, nullptr));
        engine = std::make_unique<QQmlApplicationEngine>();
        zelvo::importAppModules(*engine);
        zelvo::AppServices::provide(*engine, *container, {settingsView.get(), dashboard.get(), view.get()});
        engine->load(QUrl(QStringLiteral("qrc:/Zelvonet/qml/Main.qml")));
        if (engine->rootObjects().isEmpty())
            return false;
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        if (!window)
            return false;
        // The condition also stores the screen in the member. The outcome of the wait is dropped:
        // what decides the return value is whether the screen was found, not whether the view was
        // mounted in time.
        waitFor([this] { return (screen = find("connectScreen")) != nullptr && view->mounted(); });
        return screen != nullptr;
    }
    // Needs a window, so it can be called from the point in show() where that has been checked.
    QQuickItem *find(const char *name) const { return findItem(window->contentItem(), QString::fromLatin1(name)); }
};

QString named(const QString &link, const QString &name)
{
    // The name becomes the link's fragment, from which remarkFromUri reads it back: "Home server"
    // is stored as "Home%20server".
    return link + QLatin1Char('#') + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// Share links of every protocol the rows label. Every server is on loopback (127.0.0.1 itself
// marks an information line, as does 0.0.0.0); nothing here is ever contacted.
QString vlessLink(const QString &host, const QString &name)
{
    return named(QStringLiteral("vless://11111111-2222-3333-4444-555555555555@%1:443?type=tcp&security=none").arg(host), name);
}
QString vmessLink(const QString &host, const QString &name)
{
    // The payload's own name member stays empty and the name goes into the fragment, as in the
    // other links, so one rule gives the remark for every protocol.
    const QByteArray json = QStringLiteral("{\"v\":\"2\",\"ps\":\"\",\"add\":\"%1\",\"port\":\"443\","
                                           "\"id\":\"11111111-2222-3333-4444-555555555555\",\"aid\":\"0\",\"net\":\"tcp\"}")
                                .arg(host)
                                .toUtf8();
    return named(QStringLiteral("vmess://") + QString::fromLatin1(json.toBase64()), name);
}
QString trojanLink(const QString &host, const QString &name)
{
    return named(QStringLiteral("trojan://secret@%1:443?security=none").arg(host), name);
}
QString ssLink(const QString &host, const QString &name)
{
    return named(QStringLiteral("ss://%1@%2:8388").arg(QString::fromLatin1(QByteArray("aes-256-gcm:secret").toBase64()), host), name);
}
QString hy2Link(const QString &host, const QString &name)
{
    return named(QStringLiteral("hysteria2://secret@%1:443?insecure=1").arg(host), name);
}
QString tuicLink(const QString &host, const QString &name)
{
    return named(QStringLiteral("tuic://11111111-2222-3333-4444-555555555555:secret@%1:443?congestion_control=bbr").arg(host), name);
}
QString wireguardLink(const QString &host, const QString &name)
{
    return named(QStringLiteral("wireguard://cHJpdmF0ZWtleQ==@%1:51820?publickey=cHVibGlja2V5&address=10.7.0.2/32").arg(host), name);
}

struct Server {
    QString link;
    // In milliseconds; empty for a server without a stored latency.
    std::optional<qint64> ping;
};

zelvo::ConfigList configList(const QList<Server> &servers)
{
    zelvo::ConfigList list;
    // The remark is read back from the link instead of being passed separately, so a row's name
    // and its link cannot disagree.
    for (const Server &s : servers)
        list.append(zelvo::PingedConfig{zelvo::ConfigEntry(zelvo::ConfigEntry::remarkFromUri(s.link), s.link), s.ping, false});
    return list;
}

zelvo::OJson itemsRecord(const zelvo::OJson &items)
{
    // Wraps a list as {"items": [...]}, the shape in which the subscriptions and the imported
    // configs are both stored.
    zelvo::OJson record = zelvo::OJson::object();
    record["items"] = items;
    return record;
}

// Nothing stored: the free tab's spinner, the subscriptions tab before and after its stored
// list has loaded, the empty imported tab, and a free list handed to the free tab's model.
int shootConnectEmpty(Shooter &shooter, const Look &look, const QString &language, int &n)
{
    const bool fa = language == QLatin1String("fa");
    auto pick = [fa](const char *en, const char *persian) { return QString::fromUtf8(fa ? persian : en); };
    Stage stage;
    // The subscriptions stay unread until let go below.
    stage.shelf->held.insert(QString::fromLatin1(zelvo::StorageKeys::subscriptions));
    // The settings key is not among the held ones, so this wait can finish although the
    // subscriptions stay blocked. The members set here choose the tab the window opens on, so they
    // must be stored before show().
    stage.loadSettings(settingsRecord(look, language,
                                      "\"autoPing\":false,\"autoUpdateSubs\":false,\"hasFreeAccess\":true,"
                                      "\"lastConnectTabIndex\":0"));
    if (!stage.show())
        return 1;
    zelvo::ConnectView *view = stage.view.get();
    int failures = 0;
    auto grab = [&](const char *name) { failures += !shooter.grab(stage.window, scene(n, name)); };

    // Saved on the free tab with free access: it is current at once, and spins until a first
    // fetch of free configs, which this platform never makes.
    waitFor([view] { return view->currentTab() == QLatin1String("free"); });
    grab("connect-free-loading");

    // Tabs are looked up by name because selectTab takes a position, and the position depends on
    // which tabs are present.
    view->selectTab(int(view->tabs().indexOf(QStringLiteral("subs"))));
    grab("connect-subs-before-load");
    // Checks that the hold worked. If the lists had loaded already, the picture just taken would
    // show the wrong state while looking plausible.
    if (view->configsRestored()) {
        std::fprintf(stderr, "the stored lists were restored while their read was held\n");
        ++failures;
    }
    stage.shelf->held.clear();
    if (!waitFor([view] { return view->configsRestored(); }))
        ++failures;
    grab("connect-subs-empty");
    view->selectTab(int(view->tabs().indexOf(QStringLiteral("imported"))));
    grab("connect-imported-empty");

    // The desktop's configs controller never fills the free list; its model is fed directly.
    zelvo::ConfigsState free;
    // Mixes protocols and quick, slow and missing latencies, so the rows differ in label and
    // trailing status.
    free.freeConfigs = configList({
        {vlessLink(QStringLiteral("127.0.0.30"), pick("Germany", "آلمان")), 180},
        {vmessLink(QStringLiteral("127.0.0.31"), pick("Netherlands", "هلند")), 760},
        {trojanLink(QStringLiteral("127.0.0.32"), pick("Finland", "فنلاند")), std::nullopt},
        {wireguardLink(QStringLiteral("127.0.0.33"), pick("Poland", "لهستان")), 900},
    });
    // The change names the free list as the part that is new in this state.
    view->freeModel()->apply(free, zelvo::ConfigsChange::of(zelvo::ConfigsChange::free));
    view->selectTab(int(view->tabs().indexOf(QStringLiteral("free"))));
    grab("connect-free-list");
    return failures;
}

// Subscriptions and imported configs with stored latencies: group cards with their usage bars,
// folded and open, every trailing status of a row, the selection, each tunnel state, the
// collapsing header, the pull arc, a single group and the imported tab.
int shootConnectSheets(Stage &stage, Shooter &shooter, int &n, const QString &subLink, const QString &importedLink);

int shootConnectLists(Shooter &shooter, const Look &look, const QString &language, int &n)
{
    const bool fa = language == QLatin1String("fa");
    auto pick = [fa](const char *en, const char *persian) { return QString::fromUtf8(fa ? persian : en); };
    Stage stage;

    struct Sub {
        const char *id;
        QString name;
        // An empty value means the subscription reports none, as for group "d", which has neither
        // usage nor expiry.
        std::optional<qint64> used;
        std::optional<qint64> total;
        std::optional<qint64> expire;
        QList<Server> servers;
    };
    const qint64 gb = 1024LL * 1024 * 1024;
    // Expiry times are counted from the run's own clock, so the scenes do not age. The extra hour
    // on 12 * 86400 + 3600 keeps the whole days left at 12 while the pictures are being taken.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Kept in variables because the row that is pinged and the row that is selected are addressed
    // by their link, which must equal the stored one exactly.
    const QString amsterdam = vmessLink(QStringLiteral("127.0.0.3"), pick("Amsterdam", "آمستردام"));
    const QString helsinki = trojanLink(QStringLiteral("127.0.0.4"), pick("Helsinki", "هلسینکی"));
    // Usage differs by group: 15 of 50 GB is 30 %, 85 / 2 = 42.5 GB is 85 %, and 486 / 10 = 48.6
    // GB is 97.2 %. Multiplying before dividing keeps the fraction in integer arithmetic.
    const QList<Sub> subs = {
        {"a", pick("Fast lane", "مسیر سریع"), 15 * gb, 50 * gb, now + 12 * 86400 + 3600,
         {{vlessLink(QStringLiteral("0.0.0.0"), pick("Remaining: 35 GB · 12 days left · renew at example.invalid",
                                                     "حجم باقی‌مانده: ۳۵ گیگابایت · ۱۲ روز مانده · تمدید در سایت")),
           std::nullopt},
          {vlessLink(QStringLiteral("127.0.0.2"), pick("Frankfurt 1", "فرانکفورت ۱")), 142},
          {amsterdam, 320},
          {helsinki, std::nullopt},
          {wireguardLink(QStringLiteral("127.0.0.5"), pick("Warsaw WireGuard", "ورشو وایرگارد")), 620},
          {ssLink(QStringLiteral("127.0.0.6"), pick("Paris", "پاریس")), 980},
          {hy2Link(QStringLiteral("127.0.0.7"), pick("Stockholm, a name long enough to be cut at the end of its row",
                                                     "استکهلم، نامی آن‌قدر بلند که در انتهای سطر خودش بریده شود")),
           1400}}},
        {"b", pick("Backup servers", "سرورهای پشتیبان"), 85 * gb / 2, 50 * gb, now + 40 * 86400 + 3600,
         {{vlessLink(QStringLiteral("127.0.0.8"), pick("Vienna", "وین")), 210},
          {tuicLink(QStringLiteral("127.0.0.9"), pick("Zurich", "زوریخ")), std::nullopt}}},
        {"c", pick("Old plan, nearly used up", "طرح قدیمی، تقریباً تمام‌شده"), 486 * gb / 10, 50 * gb, std::nullopt,
         {{vlessLink(QStringLiteral("127.0.0.10"), pick("Madrid", "مادرید")), 450}}},
        {"d", pick("Friends", "دوستان"), std::nullopt, std::nullopt, std::nullopt,
         {{ssLink(QStringLiteral("127.0.0.11"), pick("Rome", "رم")), 300},
          {vlessLink(QStringLiteral("127.0.0.12"), pick("Oslo", "اسلو")), std::nullopt}}},
    };
    const QList<Server> imported = {
        {vlessLink(QStringLiteral("127.0.0.20"), pick("Home server", "سرور خانه")), 88},
        {wireguardLink(QStringLiteral("127.0.0.21"), pick("Office WireGuard", "وایرگارد دفتر")), 240},
        {ssLink(QStringLiteral("127.0.0.22"), pick("Laptop", "لپ‌تاپ")), std::nullopt},
        {trojanLink(QStringLiteral("127.0.0.23"), pick("Travel", "سفر")), 1320},
    };

    // The stored lists, and the cache that carries their latencies.
    zelvo::OJson subItems = zelvo::OJson::array();
    // Holds the same links as the stored lists, with the latencies that those lists have no place
    // for.
    zelvo::ConfigsState cache;
    for (const Sub &s : subs) {
        zelvo::Subscription sub;
        sub.id = QString::fromLatin1(s.id);
        sub.name = s.name;
        sub.url = QStringLiteral("http://127.0.0.1:9/sub-%1").arg(sub.id);
        sub.updatedAt = QDateTime::currentDateTime();
        for (const Server &server : s.servers)
            sub.configUris.append(server.link);
        sub.usedBytes = s.used;
        sub.totalBytes = s.total;
        sub.expireEpoch = s.expire;
        subItems.push_back(sub.toJson());
        zelvo::ConfigGroup group;
        // The later scenes name the first group "sub_a", which is this prefix with its id "a";
        // change them together.
        group.id = QStringLiteral("sub_") + sub.id;
        group.name = s.name;
        group.configs = configList(s.servers);
        cache.groups.append(group);
    }
    zelvo::OJson importedItems = zelvo::OJson::array();
    for (const Server &server : imported) {
        zelvo::CustomConfig c;
        // Takes the size before the item is appended, so the ids run imp0, imp1, imp2 and imp3.
        c.id = QStringLiteral("imp%1").arg(importedItems.size());
        c.remark = zelvo::ConfigEntry::remarkFromUri(server.link);
        c.uri = server.link;
        c.addedAt = QDateTime::currentDateTime();
        importedItems.push_back(c.toJson());
    }
    cache.importedConfigs = configList(imported);
    // These writes and the settings must be done before started() is awaited below, as that is
    // where the controller picks up its lists.
    stage.write(zelvo::StorageKeys::subscriptions, itemsRecord(subItems));
    stage.write(zelvo::StorageKeys::importedConfigs, itemsRecord(importedItems));
    stage.write(zelvo::StorageKeys::connectConfigs, zelvo::ConfigsController::cacheJson(cache));
    // The first scenes select no tab themselves: they depend on the stored index 1 to open the
    // subscriptions.
    stage.loadSettings(settingsRecord(look, language,
                                      "\"autoPing\":false,\"autoUpdateSubs\":false,\"lastConnectTabIndex\":1"));
    // The groups' labels come from the stored subscriptions, their latencies from the cache.
    zelvo::ConfigsController *configs = stage.container->configsController();
    // Both waits finish before the window is built, so the view starts on groups that already have
    // names and latencies.
    QCoro::waitFor(configs->started());
    QCoro::waitFor(configs->softRefresh(false));
    if (!stage.show())
        return 1;

    zelvo::ConnectView *view = stage.view.get();
    zelvo::ConfigListModel *model = view->subsModel();
    int failures = 0;
    auto grab = [&](const char *name) { failures += !shooter.grab(stage.window, scene(n, name)); };
    // One card for each of the four subscriptions above; adding one there means changing this
    // number, or the wait runs into its limit.
    if (!waitFor([model] { return model->cardCount() == 4; })) {
        std::fprintf(stderr, "the subscription groups did not show\n");
        return failures + 1;
    }

    // A copy of the ids, so the loop does not depend on the model it changes. The call flips a
    // group instead of folding it, so the groups have to start open.
    const QStringList cards = model->cardIds();
    for (const QString &id : cards)
        model->toggleFolded(id);
    grab("connect-groups-folded");

    model->toggleFolded(cards.first());
    view->pingOneWithToast(cards.first(), amsterdam); // stays under way: the row's spinner
    grab("connect-group-open");
    // Selects the row whose remark the tunnel states below read from selectedRemark(), so it has
    // to come before them.
    view->onConfigTap(helsinki, false);
    grab("connect-row-selected");

    // Each state of the tunnel, as the VPN controller would report it.
    zelvo::VpnRuntime runtime;
    runtime.activeUri = helsinki;
    runtime.activeRemark = view->selectedRemark();
    runtime.status = zelvo::VpnState::connecting;
    view->onRuntime(runtime);
    grab("connect-connecting");
    runtime.status = zelvo::VpnState::connected;
    runtime.internetOk = true;
    runtime.stats = zelvo::VpnStats{84'213'760, 1'356'025'446, 310'528, 2'458'931};
    view->onRuntime(runtime);
    grab("connect-connected");
    runtime.status = zelvo::VpnState::disconnecting;
    // Without clearing these two, the figures and the internet check of the connected state would
    // still be in the disconnecting one.
    runtime.stats = {};
    runtime.internetOk.reset();
    view->onRuntime(runtime);
    grab("connect-disconnecting");
    runtime.status = zelvo::VpnState::error;
    runtime.error = QStringLiteral("FATAL[0000] start service: start inbound/tun[tun-in]: configure tun interface: "
                                   "open /dev/net/tun: operation not permitted");
    view->onRuntime(runtime);
    grab("connect-error");
    // A fresh record drops the error text and the active config together, so the scrolling scenes
    // start from an idle tunnel.
    runtime = zelvo::VpnRuntime{};
    view->onRuntime(runtime);
    // The error's toast goes before the next scene.
    QQuickItem *toasts = stage.find("toastLayer");
    // Waits until no toast is current, or for 6 seconds at most. A missing toast layer counts as
    // nothing to wait for.
    waitFor([toasts] { return !toasts || toasts->property("current").value<QObject *>() == nullptr; }, 6000);
    settle(400);

    // The header collapsed half way and fully by the list's scroll offset.
    QQuickItem *list = stage.find("subsList");
    if (!list) {
        std::fprintf(stderr, "no subscriptions list\n");
        return failures + 1;
    }
    // A list's top need not be at contentY 0, so the offsets below are all measured from its
    // origin.
    const double originY = list->property("originY").toDouble();
    // Moves the list and returns the collapse fraction that results, so it serves both to search
    // for an offset and to set it.
    auto scrollTo = [&](double offset) {
        list->setProperty("contentY", originY + offset);
        return stage.screen->property("collapseFraction").toDouble();
    };
    const double distance = stage.screen->property("collapseDistance").toDouble();
    // Bisects for the offset where the header is half collapsed: lo stays on the side below 0.5
    // and hi on the side at or above it. This needs a fraction that grows with the offset, not a
    // linear one. If half is reached at 100 of 200, the first step sets hi to 100 and the later
    // ones raise lo towards it.
    double lo = 0, hi = distance;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (scrollTo(mid) < 0.5 ? lo : hi) = mid;
    }
    // The scrollTo call among the arguments is what puts the list in place for the next grab, so
    // it must stay even if the printed line goes. The same holds for the full collapse below.
    std::printf("collapse fraction %.4f at offset %.2f of %.2f\n", scrollTo(hi), hi, distance);
    grab("connect-collapse-half");
    std::printf("collapse fraction %.4f\n", scrollTo(distance));
    grab("connect-collapse-full");
    scrollTo(0);
    settle(300);

    // Pulled just short of the threshold, and to it.
    for (const auto &[pull, name] : {std::pair{89.1, "connect-pull-099"}, std::pair{90.0, "connect-pull-100"}}) {
        // The list scrolls by whole pixels; the pull itself is set exactly.
        // (The first move after the list came back to its top does not always take: set twice.)
        scrollTo(-std::round(pull));
        settle(50);
        scrollTo(-std::round(pull));
        // 89.1 rounds to 89, which is 0.1 off and above the tolerance, so the exact value is
        // written, giving 89.1 / 90 = 0.99. 90.0 needs no correction when the list has moved by
        // 90.
        if (std::abs(stage.screen->property("pullDistance").toDouble() - pull) > 0.01)
            stage.screen->setProperty("pullDistance", pull);
        std::printf("pull %.1f px (progress %.3f), list moved by %.0f px\n", stage.screen->property("pullDistance").toDouble(),
                    pull / 90, originY - list->property("contentY").toDouble());
        grab(name);
    }
    scrollTo(0);
    // The distance may have been written by hand above, so it is put back by hand as well as by
    // scrolling.
    stage.screen->setProperty("pullDistance", 0);
    settle(300);

    // One group left: no drag handles.
    for (const QString &id : {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")})
        QCoro::waitFor(stage.container->subscriptions()->remove(id));
    // The groups on show come from the configs controller, so it has to rebuild them after the
    // removals. Group "a" is the one left, and the sheets below still refer to it.
    QCoro::waitFor(configs->softRefresh(false));
    waitFor([model] { return model->cardCount() == 1; });
    grab("connect-group-single");

    view->selectTab(int(view->tabs().indexOf(QStringLiteral("imported"))));
    grab("connect-imported");
    // The Helsinki link belongs to the remaining group, so its action sheet stands for a row that
    // still exists.
    failures += shootConnectSheets(stage, shooter, n, helsinki, imported.first().link);
    return failures;
}

// The sheets the connect screen opens: the manage sheet in each segment, with each clipboard
// shortcut and a message, the naming question, the action sheet of each kind of row and the
// subscription editor.
int shootConnectSheets(Stage &stage, Shooter &shooter, int &n, const QString &subLink, const QString &importedLink)
{
    int failures = 0;
    zelvo::ConnectView *view = stage.view.get();
    auto grab = [&](const char *name) { failures += !shooter.grab(stage.window, scene(n, name)); };
    // Popups of Qt Quick Controls are QObjects and not items, so they are looked up in the object
    // tree and not with stage.find.
    auto popup = [&](const char *name) { return stage.window->findChild<QObject *>(QString::fromLatin1(name)); };
    // A popup that is not there is skipped, but the wait happens either way.
    auto closePopup = [&](const char *name) {
        if (QObject *p = popup(name))
            QMetaObject::invokeMethod(p, "close");
        settle(350);
    };
    QClipboard *clipboard = QGuiApplication::clipboard();

    // Emptied before the sheet opens so that no clipboard shortcut appears in the first scenes;
    // the loop below fills it, again before opening.
    clipboard->setText(QString());
    view->openManage();
    QObject *sheet = popup("manageSheet");
    // A null result covers a missing sheet too, so sheet can be used further down without another
    // check. It is used again after being closed and reopened.
    QObject *manage = sheet ? sheet->property("manage").value<QObject *>() : nullptr;
    if (!manage) {
        std::fprintf(stderr, "no manage sheet\n");
        return 1;
    }
    grab("manage-paste");
    // Called directly to bring up a message without choosing a file.
    QMetaObject::invokeMethod(manage, "fileFailed");
    grab("manage-message");
    QMetaObject::invokeMethod(manage, "selectSegment", Q_ARG(int, 1));
    grab("manage-manual");
    QMetaObject::invokeMethod(manage, "selectSegment", Q_ARG(int, 2));
    grab("manage-subscription");
    closePopup("manageSheet");
    for (const auto &[text, name] : {std::pair{subLink, "manage-clipboard-config"},
                                     std::pair{QStringLiteral("https://example.com/sub/7f3a"), "manage-clipboard-sub"}}) {
        clipboard->setText(text);
        view->openManage();
        grab(name);
        closePopup("manageSheet");
    }
    clipboard->setText(QString());
    view->openManage();
    // Raised by hand, so the naming question appears without a config being pasted. It lies over
    // the manage sheet, hence the closing order: the question first, then the sheet under it.
    QMetaObject::invokeMethod(sheet, "nameRequested", Q_ARG(QString, QStringLiteral("VLESS 127.0.0.9")));
    grab("manage-name-question");
    closePopup("nameSheet");
    closePopup("manageSheet");

    // Its unspecified host marks it as an information line, which gets a scene of its own among
    // the action sheets.
    const QString info = QStringLiteral("vless://00000000-0000-0000-0000-000000000000@0.0.0.0:1?type=tcp#")
                         + QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("Expires 2027-01-01")));
    // The flags and the group decide which kind of row is meant, not the link: the same
    // subscription link also serves as the free row.
    const struct {
        QString uri;
        bool free;
        const char *group;
        bool imported;
        const char *name;
    } rows[] = {
        {subLink, false, "sub_a", false, "actions-subscription-row"},
        {importedLink, false, "imported", true, "actions-imported-row"},
        {subLink, true, "free", false, "actions-free-row"},
        {info, false, "sub_a", false, "actions-info-row"},
    };
    for (const auto &row : rows) {
        view->configActionSheet(row.uri, zelvo::ConfigEntry::remarkFromUri(row.uri), row.free,
                                QString::fromLatin1(row.group), row.imported);
        grab(row.name);
        closePopup("actionSheet");
    }
    // Addresses the group left over from the removals; an id removed there would have nothing to
    // edit.
    view->groupMenu(QStringLiteral("sub_a"), QStringLiteral("edit"));
    grab("subscription-edit");
    closePopup("subscriptionEditSheet");
    return failures;
}

int shootConnect(const QString &outDir, const Look &look, const QString &language, int &n)
{
    // The same prefix as in shootLook, so both sets of pictures sort as one series. Each of the
    // two steps has a Stage of its own, gone before the next begins.
    Shooter shooter(outDir, QStringLiteral("%1-%2").arg(QLatin1String(look.name), language));
    int failures = shootConnectEmpty(shooter, look, language, n);
    failures += shootConnectLists(shooter, look, language, n);
    return failures;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must be set before the application object is built, as Qt chooses its platform plugin there.
    // It replaces a value from the environment, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zelvo::loadAppFonts();
    // zelvonet-screenshots [--look dark|light|simple] [--language en|fa] [OUTDIR]: every look in
    // both languages unless narrowed.
    QString outDir = QStringLiteral("screenshots");
    QString onlyLook, onlyLanguage;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        // An option takes the argument after it, hence the bounds test and the extra step of i. A
        // plain argument is the output directory, the last one winning.
        if (args[i] == QLatin1String("--look") && i + 1 < args.size())
            onlyLook = args[++i];
        else if (args[i] == QLatin1String("--language") && i + 1 < args.size())
            onlyLanguage = args[++i];
        else
            outDir = args[i];
    }
    // Created up front because saving an image does not make missing directories.
    QDir().mkpath(outDir);
    const Look looks[] = {
        {"dark", "{\"themeMode\":\"dark\",\"accent\":\"violet\"}"},
        {"light", "{\"themeMode\":\"light\",\"accent\":\"blue\"}"},
        {"simple", "{\"themeMode\":\"dark\",\"simpleTheme\":true,\"accent\":\"cyan\",\"mtu\":1400}"},
    };
    int failures = 0;
    // Counts the combinations that pass both filters, so a misspelt look or language is told apart
    // from a run without failures.
    int shot = 0;
    for (const Look &look : looks) {
        if (!onlyLook.isEmpty() && onlyLook != QLatin1String(look.name))
            continue;
        for (const char *language : {"en", "fa"}) {
            if (!onlyLanguage.isEmpty() && onlyLanguage != QLatin1String(language))
                continue;
            ++shot;
            // Stays 0 when the main window did not come up; the connect scenes, which load the
            // same window, are then left out.
            int next = 0;
            failures += shootLook(outDir, look, QString::fromLatin1(language), next);
            if (next > 0)
                failures += shootConnect(outDir, look, QString::fromLatin1(language), next);
        }
    }
    // Exit codes: 2 when the filters matched nothing, 1 when a scene failed, 0 otherwise.
    if (shot == 0) {
        std::fprintf(stderr, "no look \"%s\" in language \"%s\"\n", qPrintable(onlyLook), qPrintable(onlyLanguage));
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
