// zelvonet-cli connect against the engine stand-in: state lines, counters, signals, a killed
// tool leaving no engine behind, and the diagnoses of an engine that exits at once.

#include "TunnelTestSupport.h"

#include "fixtures/TestHttpServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

using namespace zelvo;
using namespace zelvo::test;

namespace {
const QString kLink = QStringLiteral("trojan://secret@example.com:443?sni=example.com#Tr");
}

class TunnelCliTest : public QObject
{
    Q_OBJECT

    QString m_dir;
    QString m_pidFile;
    std::unique_ptr<TestHttpServer> m_probe;
    QList<OJson> m_lines;
    QByteArray m_pending;

    // Starts the tool and hands ownership to the caller. QProcess kills a child still running when
    // it is destroyed, so the test must hold the pointer for as long as it needs the tool. init
    // must have run, since the probe address and the paths come from it.
    std::unique_ptr<QProcess> startCli(const QStringList &args, const QList<std::pair<QString, QString>> &env = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("ZELVO_SINGBOX"), standinPath());
        e.insert(QStringLiteral("ZELVO_STANDIN_PID_FILE"), m_pidFile);
        e.insert(QStringLiteral("TMPDIR"), m_dir); // the tool's session directory goes with the test's
        // No tunnel service: the engine runs locally, as in a build tree.
        e.insert(QStringLiteral("ZELVO_SERVICE_SOCKET"), m_dir + QStringLiteral("/no-service.sock"));
        // Applied after the defaults so that a row can replace one: the "engine missing" row sets
        // ZELVO_SINGBOX again, and its path wins over standinPath().
        for (const auto &[k, v] : env)
            e.insert(k, v);
        p->setProcessEnvironment(e);
        p->setProgram(builtExecutable(QStringLiteral("zelvonet-cli")));
        p->setArguments(QStringList{QStringLiteral("connect")} + args +
                        QStringList{QStringLiteral("--probe-url"), m_probe->origin() + QStringLiteral("/generate_204")});
        // The lambda holds the raw pointer because the unique_ptr moves out to the caller. The
        // connection ends with the process object, so the pointer cannot outlive it.
        connect(p.get(), &QProcess::readyReadStandardOutput, this, [this, raw = p.get()] { collect(raw); });
        p->start();
        return p;
    }

    // Splits the output into lines and keeps an unfinished tail in m_pending, since one read may
    // stop in the middle of a line. Reading {"a":1}, a newline and then {"b" appends one object
    // and leaves {"b" for the next call. A failed check returns from this function only: the test
    // is marked failed, but its caller runs on.
    void collect(QProcess *p)
    {
        m_pending += p->readAllStandardOutput();
        qsizetype nl;
        while ((nl = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(nl);
            // Cut off before parsing, so that a line that fails the check is not met again on the
            // next call.
            m_pending.remove(0, nl + 1);
            const auto json = parseJson(QString::fromUtf8(line));
            QVERIFY2(json && json->is_object(), line.constData());
            m_lines.append(*json);
        }
    }

    // Both values must stand in the same line: the check finishes after connected is reached, so
    // earlier lines can say connected with internetOk still null.
    bool sawConnectedWithInternet() const
    {
        return std::any_of(m_lines.cbegin(), m_lines.cend(), [](const OJson &l) {
            return l["status"] == "connected" && l["internetOk"] == true;
        });
    }

private Q_SLOTS:
    void init()
    {
        m_dir = freshDir(QStringLiteral("tunnel-cli"));
        m_pidFile = m_dir + QStringLiteral("/engine.pid");
        m_probe = std::make_unique<TestHttpServer>();
        QVERIFY(m_probe->listen());
        // Any request gets an empty 204, so the tool's reachability check succeeds without leaving
        // the machine.
        m_probe->setHandler([](const TestHttpServer::Request &) { return TestHttpServer::Reply::text("", 204); });
        m_lines.clear();
        m_pending.clear();
    }

    void cleanup()
    {
        // Qt Test runs this after a failed check too, so an engine that outlived its test is
        // killed here. The pid has to be read before the directory that holds its file is removed.
        if (const qint64 pid = pidFromFile(m_pidFile); processAlive(pid))
            ::kill(pid_t(pid), SIGKILL);
        QDir(m_dir).removeRecursively();
    }

    void stopsOnSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }

    void stopsOnSignal()
    {
        QFETCH(int, signal);
        auto cli = startCli({kLink});
        QTRY_VERIFY_WITH_TIMEOUT(sawConnectedWithInternet(), 15000);
        // Waits until the newest line shows a larger total than the one before it, which proves
        // that the counters move. The size test comes first because it guards the index size() -
        // 2.
        QTRY_VERIFY_WITH_TIMEOUT(m_lines.size() >= 2 && m_lines.last()["downloadTotal"].get<qint64>() >
                                                             m_lines[m_lines.size() - 2]["downloadTotal"].get<qint64>(),
                                 5000);
        const OJson &first = m_lines.first();
        QCOMPARE(first["status"], "connecting");
        QCOMPARE(first["error"], nullptr);
        QCOMPARE(first["internetOk"], nullptr);
        QCOMPARE(first["reconnecting"], false);
        QCOMPARE(first["via"], "local");
        const OJson last = m_lines.last();
        QVERIFY(last["downloadSpeed"].get<qint64>() > 0);
        // Read while the engine is up, so that the same pid can be checked after the tool has
        // exited.
        const qint64 engine = pidFromFile(m_pidFile);
        QVERIFY(processAlive(engine));

        ::kill(pid_t(cli->processId()), signal);
        QVERIFY(cli->waitForFinished(20000));
        // Drains what the tool wrote just before it exited. If the signal has delivered everything
        // already, the read is empty and nothing changes.
        collect(cli.get());
        // Tells a handled signal from a fatal one: a process that dies of SIGINT or SIGTERM is
        // reported by QProcess as CrashExit.
        QCOMPARE(cli->exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli->exitCode(), 0);
        QCOMPARE(m_lines.last()["status"], "disconnected");
        QVERIFY(std::any_of(m_lines.cbegin(), m_lines.cend(), [](const OJson &l) { return l["status"] == "disconnecting"; }));
        QVERIFY(!processAlive(engine));
    }

    // The wrapper sees the tool gone and stops the engine by itself.
    void killedToolLeavesNoEngine()
    {
        // SIGKILL cannot be caught, so the tool gets no chance to stop its engine, unlike in
        // stopsOnSignal.
        auto cli = startCli({kLink});
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_lines.cbegin(), m_lines.cend(), [](const OJson &l) { return l["status"] == "connected"; }),
                                 15000);
        const qint64 engine = pidFromFile(m_pidFile);
        QVERIFY(processAlive(engine));
        QElapsedTimer clock;
        ::kill(pid_t(cli->processId()), SIGKILL);
        clock.start();
        QVERIFY(cli->waitForFinished(5000));
        // The wait is longer than the limit checked below, so a slow stop is still measured: an
        // engine gone after 2000 ms passes here, is logged, and then fails the 1500 ms check with
        // its time in the message.
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(engine), 3000);
        qInfo("engine gone %lld ms after the tool was killed", clock.elapsed());
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("exitLog"); // "<unset>" to run normally
        QTest::addColumn<QString>("engine");  // "" the stand-in
        QTest::addColumn<QString>("error");
        // Only the FATAL line of the two is expected as the error, without its line break.
        QTest::newRow("wintun failure line")
            << kLink << QStringLiteral("INFO x\nFATAL[0000] start service: open wintun: access denied\n") << QString()
            << QStringLiteral("FATAL[0000] start service: open wintun: access denied");
        QTest::newRow("empty log") << kLink << QString() << QString() << QStringLiteral("errNeedsAdmin");
        QTest::newRow("not a config") << QStringLiteral("hello") << QStringLiteral("<unset>") << QString()
                                      << QStringLiteral("invalidConfig");
        QTest::newRow("engine missing") << kLink << QStringLiteral("<unset>") << QStringLiteral("/nonexistent/sing-box")
                                        << QStringLiteral("errSingboxNotFound");
    }

    void failures()
    {
        QFETCH(QString, text);
        QFETCH(QString, exitLog);
        QFETCH(QString, engine);
        QFETCH(QString, error);
        QList<std::pair<QString, QString>> env;
        // An empty log is a case of its own, in which the variable is set but holds nothing, so a
        // separate marker has to mean that it is not set at all.
        if (exitLog != QLatin1String("<unset>"))
            env.append({QStringLiteral("ZELVO_STANDIN_EXIT_LOG"), exitLog});
        if (!engine.isEmpty())
            env.append({QStringLiteral("ZELVO_SINGBOX"), engine});
        auto cli = startCli({text}, env);
        QVERIFY(cli->waitForFinished(20000));
        collect(cli.get());
        // The exit codes are kept apart: 0 after a requested stop, 1 for a connection that failed,
        // 2 for wrong arguments as in badUsage.
        QCOMPARE(cli->exitCode(), 1);
        QVERIFY(!m_lines.isEmpty());
        QCOMPARE(m_lines.last()["status"], "error");
        QCOMPARE(fromStd(m_lines.last()["error"].get<std::string>()), error);
    }

    void badUsage()
    {
        const CliRun run = runCli({QStringLiteral("connect")});
        QCOMPARE(run.code, 2);
        // Standard output carries only JSON lines, so a usage error must leave it empty.
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TunnelCliTest)
#include "tst_TunnelCli.moc"
