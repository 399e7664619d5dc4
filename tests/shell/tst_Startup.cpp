#include "AppServices.h"
#include "fixtures/TestContainer.h"
#include "fixtures/TestHelpers.h"
#include "shell/AuthGate.h"
#include "storage/SettingsController.h"

#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <csignal>

Q_IMPORT_QML_PLUGIN(ZelvonetPlugin)

using namespace zelvo;
using namespace zelvo::test;

namespace {
// A generous bound for slow sanitizer builds; the waits end as soon as the condition holds.
constexpr int kStartBoundMs = 60000;
} // namespace

class Release : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void go();
};

class TestStartup : public QObject
{
    Q_OBJECT

    // Starts the real executable offscreen in a fresh home and waits for its dashboard; the
    // output so far is in output.
    static void startApp(QProcess &app, QByteArray &output)
    {
        const QString home = freshDir(QStringLiteral("app-home"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        // The runtime directory is the user's alone, as a session makes it (Qt ignores one that
        // others may enter, and the single-instance socket lives there).
        QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_UNIX
        // As a desktop session starts it: a test run in the background of a script would
        // otherwise pass on an ignored SIGINT, which the app rightly leaves ignored.
        app.setChildProcessModifier([] {
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
        });
#endif
        app.start(builtExecutable(QStringLiteral("zelvonet")), {});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT((output += app.readAll()).contains("[shell] dashboard shown"), kStartBoundMs);
    }

    static QQuickItem *findItem(QQmlApplicationEngine &engine, const char *name)
    {
        if (engine.rootObjects().isEmpty())
            return nullptr;
        return engine.rootObjects().first()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    // The command line is answered before the toolkit starts: without a display (a GUI start
    // would fail here) and without another instance to hand anything to.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage: zelvonet [options] [LINK]") << QByteArray();
        QTest::newRow("-h after a toolkit option")
            << QStringList{"-platform", "offscreen", "-h"} << 0 << QByteArray("-v, --version") << QByteArray();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("zelvonet ") << QByteArray();
        QTest::newRow("--version before a link")
            << QStringList{"--version", "vless://a@b:1"} << 0 << QByteArray("zelvonet ") << QByteArray();
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 1 << QByteArray()
                                        << QByteArray("Unknown option 'frobnicate'.");
        QTest::newRow("letters are not bundled") << QStringList{"-hv"} << 1 << QByteArray()
                                                 << QByteArray("Unknown option 'hv'.");
        QTest::newRow("a toolkit option without its value")
            << QStringList{"-platform"} << 1 << QByteArray() << QByteArray("Missing value after '-platform'.");
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const QString runtime = freshDir(QStringLiteral("cli-runtime"));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(builtExecutable(QStringLiteral("zelvonet")), arguments);
        QVERIFY2(app.waitForFinished(kStartBoundMs), "still running: it started the GUI");
        const QByteArray stdOut = app.readAllStandardOutput();
        const QByteArray stdErr = app.readAllStandardError();
        QVERIFY2(app.exitStatus() == QProcess::NormalExit, stdErr.constData());
        QCOMPARE(app.exitCode(), exitCode);
        QVERIFY2(stdOut.contains(out), stdOut.constData());
        QVERIFY2(stdErr.contains(err), stdErr.constData());
        if (exitCode != 0) // a mistake is answered with the usage, on the error channel
            QVERIFY2(stdOut.isEmpty() && stdErr.contains("Usage: zelvonet"), stdErr.constData());
        else
            QVERIFY2(stdErr.isEmpty(), stdErr.constData());
    }

    // The real executable, offscreen: splash first, then the dashboard, and it stays up.
    void appStartsAndReachesTheDashboard()
    {
        QProcess app;
        QByteArray output;
        startApp(app, output);
        if (QTest::currentTestFailed())
            return;
        const int splash = output.indexOf("[shell] splash shown");
        QVERIFY2(splash >= 0 && splash < output.indexOf("[shell] dashboard shown"), output.constData());
        QCOMPARE(app.state(), QProcess::Running);
        app.kill();
        app.waitForFinished();
    }

    // The system's requests to end the app take the tray's quit path: the app goes down in
    // order and ends with status 0, with nothing reported by the sanitizers on the way out.
    void terminationSignalsQuit_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void terminationSignalsQuit()
    {
#ifdef Q_OS_UNIX
        QFETCH(int, signalNumber);
        QProcess app;
        QByteArray output;
        startApp(app, output);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(::kill(pid_t(app.processId()), signalNumber), 0);
        QVERIFY(app.waitForFinished(kStartBoundMs));
        output += app.readAll();
        QVERIFY2(app.exitStatus() == QProcess::NormalExit, output.constData());
        QVERIFY2(app.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("[shell] quitting"), output.constData());
        QVERIFY2(!output.contains("Sanitizer") && !output.contains("runtime error"), output.constData());
#else
        QSKIP("no termination signals on this platform");
#endif
    }

    // The gate waits for its bootstrap after the first frame; the settings load switches the
    // theme without restarting the gate.
    void gateOpensAfterBootstrapAndSettingsApplyLive()
    {
        TestStores stores = makeTestStores();
        stores.secure->values.insert(QStringLiteral("zelvo_settings"), QStringLiteral("{\"themeMode\":\"light\",\"language\":\"fa\"}"));
        const TestContainer container = makeTestContainer(stores);
        Release release;
        bool bootstrapStarted = false;
        // The gate's initialisation: held until the test releases it.
        auto *gate = new AuthGate([&]() -> QCoro::Task<> {
            bootstrapStarted = true;
            co_await qCoro(&release, &Release::go);
        }, container.get());

        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/")); // where the module "Zelvonet" lives
        AppServices::provide(engine, *container.get());
        engine.load(QUrl(QStringLiteral("qrc:/Zelvonet/qml/Main.qml")));
        QVERIFY(!engine.rootObjects().isEmpty());
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(findItem(engine, "splashScreen"));
        QVERIFY(findItem(engine, "splashScreen")->isVisible());

        // The container's gate has no wait: it opens right after the first frame.
        QTRY_VERIFY_WITH_TIMEOUT(container->authGate()->ready(), kStartBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(findItem(engine, "dashboardScreen") != nullptr, kStartBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!findItem(engine, "splashScreen")->isVisible(), kStartBoundMs);

        // The stored light theme arrives once the settings have loaded.
        QTRY_COMPARE_WITH_TIMEOUT(window->property("dark").toBool(), false, kStartBoundMs);
        QCOMPARE(container->authGate()->ready(), true);

        // A gate with a pending bootstrap stays closed until the bootstrap finishes.
        gate->begin();
        QVERIFY(bootstrapStarted);
        QVERIFY(!gate->ready());
        QSignalSpy readySpy(gate, &AuthGate::readyChanged);
        Q_EMIT release.go();
        QTRY_VERIFY(gate->ready());
        QCOMPARE(readySpy.count(), 1);
        gate->begin(); // a second begin changes nothing
        QCOMPARE(readySpy.count(), 1);
    }

    // A container destroyed while a settings write waits inside the store: the store still
    // finishes the write, and nothing resumes into the destroyed services (ASan would report it).
    void containerGoneWhileAWriteIsPending()
    {
        TestContainer c = makeTestContainer();
        const auto secure = c.stores.secure;
        QVERIFY(await(c->settings()->loaded()));
        const int writesBefore = secure->writes;
        c->settings()->setThemeMode(ThemeMode::light); // waits for the store's answer
        QCOMPARE(secure->writes, writesBefore);
        c.container.reset();
        // The store still completes the write; its answer resumes none of the destroyed services.
        QVERIFY(c.stores.settle());
        QCOMPARE(secure->writes, writesBefore + 1);
        QVERIFY(secure->values.value(QStringLiteral("zelvo_settings")).contains(QStringLiteral("\"light\"")));
    }

    void failingBootstrapStillOpensTheGate()
    {
        AuthGate gate([]() -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw std::runtime_error("no network");
        });
        gate.begin();
        QTRY_VERIFY(gate.ready());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_Startup.moc"
