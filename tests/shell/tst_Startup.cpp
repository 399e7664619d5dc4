#include "AppServices.h"
#include "fixtures/FakeKeychain.h"
#include "fixtures/TestHelpers.h"
#include "shell/AuthGate.h"
#include "shell/ServiceContainer.h"
#include "storage/SettingsController.h"

#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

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

    std::shared_ptr<FakeSecureStore::Shared> m_secure;

    ServiceContainer::Options options()
    {
        ServiceContainer::Options o;
        o.secureStore = [s = m_secure] { return std::make_unique<FakeSecureStore>(s); };
        o.fileStorePath = freshDir(QStringLiteral("startup")) + QStringLiteral("/store.json");
        return o;
    }

    static QQuickItem *findItem(QQmlApplicationEngine &engine, const char *name)
    {
        if (engine.rootObjects().isEmpty())
            return nullptr;
        return engine.rootObjects().first()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    void init() { m_secure = std::make_shared<FakeSecureStore::Shared>(); }

    // The real executable, offscreen: splash first, then the dashboard, and it stays up.
    void appStartsAndReachesTheDashboard()
    {
        const QString home = freshDir(QStringLiteral("app-home"));
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(builtExecutable(QStringLiteral("zelvonet")), {});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += app.readAll()).contains("[shell] dashboard shown"), kStartBoundMs);
        const int splash = output.indexOf("[shell] splash shown");
        QVERIFY2(splash >= 0 && splash < output.indexOf("[shell] dashboard shown"), output.constData());
        QCOMPARE(app.state(), QProcess::Running);
        app.kill();
        app.waitForFinished();
    }

    // The gate waits for its bootstrap after the first frame; the settings load switches the
    // theme without restarting the gate.
    void gateOpensAfterBootstrapAndSettingsApplyLive()
    {
        m_secure->values.insert(QStringLiteral("zelvo_settings"), QStringLiteral("{\"themeMode\":\"light\",\"language\":\"fa\"}"));
        ServiceContainer container(options());
        Release release;
        bool bootstrapStarted = false;
        // The gate's initialisation: held until the test releases it.
        auto *gate = new AuthGate([&]() -> QCoro::Task<> {
            bootstrapStarted = true;
            co_await qCoro(&release, &Release::go);
        }, &container);
        AppServices::setContainer(&container);

        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/")); // where the module "Zelvonet" lives
        engine.load(QUrl(QStringLiteral("qrc:/Zelvonet/qml/Main.qml")));
        QVERIFY(!engine.rootObjects().isEmpty());
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(findItem(engine, "splashScreen"));
        QVERIFY(findItem(engine, "splashScreen")->isVisible());

        // The container's gate has no wait: it opens right after the first frame.
        QTRY_VERIFY_WITH_TIMEOUT(container.authGate()->ready(), kStartBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(findItem(engine, "dashboardScreen") != nullptr, kStartBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(!findItem(engine, "splashScreen")->isVisible(), kStartBoundMs);

        // The stored light theme arrives once the settings have loaded.
        QTRY_COMPARE_WITH_TIMEOUT(window->property("dark").toBool(), false, kStartBoundMs);
        QCOMPARE(container.authGate()->ready(), true);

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
