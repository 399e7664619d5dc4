// The desktop core against the engine stand-in, through real processes and files.

#include "TunnelTestSupport.h"
#include "engine/EngineLocator.h"

#include "engine/SingBoxBuilder.h"
#include "profiles/ConfigParser.h"
#include "tunnel/DesktopVpnCore.h"
#include "tunnel/WrapperScripts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

#include <sys/stat.h>

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

namespace {

// The smallest configuration the tests start with. It has no experimental member, so the control
// API found in the written file must have been added by the core, and it has no xhttp transport,
// so a start is not refused for its content.
const QString kConfig = QStringLiteral("{\"log\":{\"level\":\"info\"},\"outbounds\":[{\"type\":\"direct\",\"tag\":\"direct\"}]}");

// A file that is missing or cannot be opened reads as empty. Retrying checks rely on this: they
// may read a state or output file before the process that writes it has made it.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the body and leaves the file at mode 0700. Opening it for writing truncates it, so a
// second call with the same name replaces the content, which is how ctrl goes from "run" to
// "stop". The file is closed before anyone runs it, because Linux refuses to execute a file that
// is still open for writing. Plain data files such as pids and config-0.json are written with it
// too.
QString writeScript(const QString &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(body);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

class DesktopVpnCoreTest : public QObject
{
    Q_OBJECT

    QString m_dir;
    QString m_pidFile;
    QString m_tmp;
    // Chosen anew in init(). The probe that found it is closed by then, so the engine can bind it.
    quint16 m_port = 0;

    // Short limits that keep the suite quick: a start that gets no answer fails after 1.5 seconds,
    // which is about seven polls of 200 ms. The controller uses this test's port, so init() must
    // have run. Tests call this again when they need the same controller text to compare with.
    DesktopVpnCore::Options fastOptions() const
    {
        DesktopVpnCore::Options o;
        o.pollInterval = 200ms;
        o.startLimit = 1500ms;
        o.stopBound = 8s;
        o.controller = QStringLiteral("127.0.0.1:%1").arg(m_port);
        return o;
    }

    // Stops the core and checks that the stand-in is gone afterwards.
    void stopAndCheckGone(DesktopVpnCore &core)
    {
        // Read before the stop, so the check is about the engine that ran under this core. A
        // failed check here returns from this helper alone; the calling test is marked failed but
        // goes on.
        const qint64 pid = pidFromFile(m_pidFile);
        await(core.stop());
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 5000);
    }

private Q_SLOTS:
    void init()
    {
        // Comes first because the other paths are built from it.
        m_dir = freshDir(QStringLiteral("tunnel-core"));
        m_pidFile = m_dir + QStringLiteral("/engine.pid");
        m_port = freeLoopbackPort();
        qputenv("ZELVO_SINGBOX", standinPath().toUtf8());
        qputenv("ZELVO_STANDIN_PID_FILE", m_pidFile.toUtf8());
        // Session directories land in the test's own directory and go with it.
        m_tmp = m_dir + QStringLiteral("/tmp");
        QDir().mkpath(m_tmp);
        // Qt takes its temporary path from TMPDIR on Unix, so this has to be set before a core
        // makes its session directory.
        qputenv("TMPDIR", m_tmp.toUtf8());
    }

    void cleanup()
    {
        // Runs after a failed test as well. A switch left set would reach the engine of the next
        // row and change its result. ZELVO_SINGBOX is not in the list because init() sets it again
        // each time.
        for (const char *name : {"ZELVO_STANDIN_EXIT_LOG", "ZELVO_STANDIN_NO_API", "ZELVO_STANDIN_IGNORE_TERM",
                                 "ZELVO_STANDIN_DIE_AFTER", "ZELVO_STANDIN_FAIL_FILE", "ZELVO_STANDIN_PID_FILE", "TMPDIR"})
            qunsetenv(name);
        if (const qint64 pid = pidFromFile(m_pidFile); processAlive(pid))
            ::kill(pid_t(pid), SIGKILL);
        QDir(m_dir).removeRecursively();
    }

    // Every way a start can end before the user stops it.
    void startOutcomes_data()
    {
        // The state column is a plain int, cast back in the test, so the enum needs no
        // registration as a test data type. The message is compared for error rows; the connected
        // rows leave it empty.
        QTest::addColumn<QString>("config");
        QTest::addColumn<QByteArrayList>("env"); // NAME=VALUE
        QTest::addColumn<QString>("elevator");   // a script body standing in for pkexec; "" none; "missing"
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");

        const QString longTail(300, QLatin1Char('w'));
        // The prefix has 65 characters and the tail 300, so the line is 365 long. The expected
        // message keeps the first 240, which is the prefix and 175 letters, and adds one ellipsis
        // character.
        const QString wintunLine = QStringLiteral("FATAL[0000] start service: configure tun interface: open wintun: ") + longTail;
        // The transport sits one array deeper than its usual place in an outbound, so a check of
        // outbounds[].transport alone would miss it.
        QTest::newRow("xhttp nested anywhere is refused")
            << QStringLiteral("{\"outbounds\":[{\"type\":\"vless\",\"x\":[{\"transport\":{\"type\":\"xhttp\"}}]}]}")
            << QByteArrayList{} << QString() << int(VpnState::error) << QStringLiteral("xhttpUnsupported");
        QTest::newRow("engine missing") << kConfig << QByteArrayList{"ZELVO_SINGBOX=/nonexistent/sing-box"} << QString()
                                        << int(VpnState::error) << QStringLiteral("errSingboxNotFound");
        // The word "missing" becomes the path of a launcher that does not exist, so the process
        // itself fails to start. That is a different error from a launcher that runs and then
        // exits.
        QTest::newRow("wrapper cannot launch") << kConfig << QByteArrayList{} << QStringLiteral("missing")
                                               << int(VpnState::error) << QStringLiteral("errCoreLaunchFailed");
        QTest::newRow("first answering poll connects")
            << kConfig << QByteArrayList{} << QString() << int(VpnState::connected) << QString();
        QTest::newRow("API never opens: start limit")
            << kConfig << QByteArrayList{"ZELVO_STANDIN_NO_API=1"} << QString() << int(VpnState::error)
            << QStringLiteral("errCouldNotConnect");
        // The log ends in blank lines and has a CRLF after its first line. The message must still
        // be the last line with text, with no line ending left on it.
        QTest::newRow("early exit with a wintun line, cut to 240")
            << kConfig << QByteArrayList{"ZELVO_STANDIN_EXIT_LOG=INFO[0000] starting\r\n" + wintunLine.toUtf8() + "\n\n"}
            << QString() << int(VpnState::error) << wintunLine.left(240) + QChar(0x2026);
        // This line is shorter than the 240 limit, so it comes back whole and without an ellipsis.
        QTest::newRow("early exit rejecting the configuration")
            << kConfig << QByteArrayList{"ZELVO_STANDIN_EXIT_LOG=FATAL[0000] decode config at x: unknown field \"foo\""}
            << QString() << int(VpnState::error) << QStringLiteral("FATAL[0000] decode config at x: unknown field \"foo\"");
        QTest::newRow("early exit with an empty log")
            << kConfig << QByteArrayList{"ZELVO_STANDIN_EXIT_LOG="} << QString() << int(VpnState::error)
            << QStringLiteral("errNeedsAdmin");
        // pkexec exits with 126 when the user dismisses the prompt and with 127 when authorization
        // fails. These scripts return the code without running their arguments, so the wrapper
        // never starts, and both codes lead to the same message.
        QTest::newRow("privilege prompt dismissed (126)")
            << kConfig << QByteArrayList{} << QStringLiteral("#!/bin/sh\nexit 126\n") << int(VpnState::error)
            << QStringLiteral("errAuthCancelled");
        QTest::newRow("privilege prompt failed (127)")
            << kConfig << QByteArrayList{} << QStringLiteral("#!/bin/sh\nexit 127\n") << int(VpnState::error)
            << QStringLiteral("errAuthCancelled");
        // Something opened the session directory to others before the wrapper ran: it refuses,
        // and its reason is the error.
        QTest::newRow("session directory opened to others")
            << kConfig << QByteArrayList{} << QStringLiteral("#!/bin/sh\nchmod 755 \"$TMPDIR\"/zelvo-*\nexec \"$@\"\n")
            << int(VpnState::error) << QStringLiteral("zelvo wrapper: the session directory is not private (mode 0700)");
        // The core puts the launcher in front of the wrapper's command line. This script simply
        // executes its arguments, so the path with raised rights is covered without a real prompt
        // or root.
        QTest::newRow("granted privileges run the wrapper")
            << kConfig << QByteArrayList{} << QStringLiteral("#!/bin/sh\nexec \"$@\"\n") << int(VpnState::connected) << QString();
    }

    void startOutcomes()
    {
        QFETCH(QString, config);
        QFETCH(QByteArrayList, env);
        QFETCH(QString, elevator);
        QFETCH(int, state);
        QFETCH(QString, message);
        for (const QByteArray &e : env) {
            // Splits at the first equals sign, so a value may hold further ones. For
            // "ZELVO_STANDIN_NO_API=1" the sign is at index 20, the name is the 20 characters
            // before it and the value is "1".
            const qsizetype eq = e.indexOf('=');
            qputenv(e.left(eq).constData(), e.mid(eq + 1));
        }
        // An empty elevator leaves elevateWith at its default. Otherwise the list has one item,
        // the launcher's path, which either does not exist or is a script written for this row.
        DesktopVpnCore::Options options = fastOptions();
        if (elevator == QLatin1String("missing"))
            options.elevateWith = QStringList{m_dir + QStringLiteral("/no-such-launcher")};
        else if (!elevator.isEmpty())
            options.elevateWith = QStringList{writeScript(m_dir, QStringLiteral("elevate"), elevator.toUtf8())};
        DesktopVpnCore core(options);
        StatusLog log(&core);
        QElapsedTimer clock;
        clock.start();
        // The wait covers the start call and not the connection. Whether the tunnel came up is
        // known later, from the status events awaited below.
        await(core.start(config, true, 0));
        // Both the last event and query() must show the expected state, so a core that reports one
        // thing and answers another fails here. The 10 second limit leaves room for the 1.5 second
        // start limit and slow process launches.
        QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState(state)) && core.query() == VpnState(state), 10000);
        // Holds for refused starts too: a listener sees connecting before the error, even when no
        // process was launched.
        QCOMPARE(log.events.first().state, VpnState::connecting);
        if (state == int(VpnState::error)) {
            QCOMPARE(log.last()->message.value_or(QString()), message);
            QCOMPARE(log.last()->stats, VpnStats{});
        }
        // How far a start got decides what may be on disk. The two early refusals come before a
        // session directory exists. A failed launch and a time-out come after the files were
        // written, so the control file and the configuration must be gone by the time the error
        // shows.
        const QString session = core.sessionDirectory();
        if (message == QLatin1String("xhttpUnsupported") || message == QLatin1String("errSingboxNotFound")) {
            QVERIFY2(session.isEmpty(), "refused before any file is written");
        } else if (message == QLatin1String("errCoreLaunchFailed") || message == QLatin1String("errCouldNotConnect")) {
            QVERIFY(!QFile::exists(session + QStringLiteral("/ctrl")));
            QVERIFY(!QFile::exists(session + QStringLiteral("/config-0.json")));
        }
        if (message == QLatin1String("errCouldNotConnect")) {
            // The clock was started before the start call, so the elapsed time cannot be less than
            // the 1500 ms start limit unless the core gave up too early.
            QVERIFY(clock.elapsed() >= 1500);
            // The engine that never answered is stopped, not left behind.
            QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pidFromFile(m_pidFile)), 5000);
        }
        if (state == int(VpnState::error)) {
            // A failed start leaves no session behind: no configuration, log or state file.
            QTRY_COMPARE_WITH_TIMEOUT(QDir(m_tmp).entryList({QStringLiteral("zelvo-*")}, QDir::AllEntries | QDir::Hidden),
                                      QStringList(), 5000);
            QVERIFY(core.sessionDirectory().isEmpty());
        }
        if (state == int(VpnState::connected)) {
            // The counters must already be filled in when the connected state is reported, not
            // from a later poll.
            QVERIFY(log.last()->stats.downloadTotal > 0);
            stopAndCheckGone(core);
        }
    }

    // The files of a running tunnel: private, the control API carries a fresh secret per start,
    // the counters grow, and a stop removes what it must and keeps the logs.
    void runningTunnelFiles()
    {
        // A temporary directory whose name holds a single quote: the wrapper must quote it.
        const QString tmp = m_dir + QStringLiteral("/it's tmp");
        QVERIFY(QDir().mkpath(tmp));
        EnvGuard tmpdir({{"TMPDIR", tmp.toUtf8()}});
        // One core serves both runs. The number in the configuration's name counts the starts of
        // the core, not those of a session: the second run has a new directory, as the first was
        // removed on disconnect, yet its file is config-1.json.
        DesktopVpnCore core(fastOptions());
        StatusLog log(&core);
        QStringList secrets;
        for (int run = 0; run < 2; ++run) {
            log.events.clear();
            await(core.start(kConfig, true, 0));
            QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::connected), 10000);
            const QString session = core.sessionDirectory();
            QVERIFY(session.startsWith(tmp + QStringLiteral("/zelvo-")));
            // Mode 0700 keeps other users out of the directory; 0600 on the configuration and the
            // control file guards the secret a second time.
            QCOMPARE(unixMode(session), 0700);
            const QString config = session + QStringLiteral("/config-%1.json").arg(run);
            QCOMPARE(unixMode(config), 0600);
            QCOMPARE(unixMode(session + QStringLiteral("/ctrl")), 0600);
            // The two files carry the talk between app and wrapper in opposite directions: the app
            // writes its order to ctrl, and the wrapper writes what it is doing to ctrl.state. The
            // state is compared trimmed, the order byte for byte.
            QCOMPARE(readAll(session + QStringLiteral("/ctrl")), QByteArray("run"));
            QCOMPARE(readAll(session + QStringLiteral("/ctrl.state")).trimmed(), QByteArray("running"));
            // The script goes on the wrapper's command line; no file of it anywhere.
            QVERIFY(!QFile::exists(session + QStringLiteral("/zelvo-run.sh")));
            QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/zelvo-run.sh")));
            // The record holds the app's process id, a space and the wrapper's, for example "4100
            // 4107". removeStaleSessions() reads it to tell whether a session still has an owner,
            // so the order and the separator matter to both sides.
            QVERIFY(readAll(session + QStringLiteral("/pids")).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + ' '));
            const auto json = parseJson(QString::fromUtf8(readAll(config)));
            QVERIFY(json);
            const OJson api = (*json)["experimental"]["clash_api"];
            QCOMPARE(fromStd(api["external_controller"].get<std::string>()), fastOptions().controller);
            const QString secret = fromStd(api["secret"].get<std::string>());
            QVERIFY(secret.size() >= 32);
            secrets << secret;

            // Counters grow between polls; speed is the difference.
            QTRY_VERIFY_WITH_TIMEOUT(log.events.size() >= 4, 5000);
            const VpnStats a = log.events[log.events.size() - 2].stats, b = log.events.last().stats;
            QVERIFY(b.downloadTotal > a.downloadTotal);
            // The speed is the plain difference between two polls and is not scaled to the time
            // between them. Totals of 3000 and then 4500 must give a speed of 1500, even though
            // the polls here are 200 ms apart.
            QCOMPARE(b.downloadSpeed, b.downloadTotal - a.downloadTotal);
            QCOMPARE(b.uploadSpeed, b.uploadTotal - a.uploadTotal);

            log.events.clear();
            stopAndCheckGone(core);
            // Exactly two events may follow a stop: a late poll result, or a second disconnected,
            // would make the count wrong.
            QTRY_COMPARE(log.events.size(), 2);
            QCOMPARE(log.events[0].state, VpnState::disconnecting);
            QCOMPARE(log.events[1].state, VpnState::disconnected);
            // A disconnect leaves nothing behind once the wrapper is gone: no configuration, no log.
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(session), 5000);
            QVERIFY(core.sessionDirectory().isEmpty());
        }
        // Would fail if the secret were made once per core and kept for later starts.
        QVERIFY(secrets[0] != secrets[1]);
    }

    // What a killed app left behind goes at the next start, unless its app or wrapper still runs.
    void staleSessionsRemoved()
    {
        // The sweep gets its folder as an argument, so these cases stay apart from the temporary
        // directory that init() set up.
        const QString tmp = m_dir + QStringLiteral("/sweep");
        QVERIFY(QDir().mkpath(tmp));
        // A live process that plays the wrapper of one of the sessions below.
        QProcess sleeper;
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(sleeper.waitForStarted());
        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList{});
        QVERIFY(gone.waitForFinished());
        // QProcess may give 0 once its process has ended. In that case 999999 serves as an id that
        // no running process is expected to have.
        const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
        // A session goes when every process in its record is dead. One live id is enough to keep
        // it, whether it is the app's or the wrapper's. A new directory without a record stays,
        // and so does a folder whose name does not have the form of a session's, even with a dead
        // id in it.
        const struct {
            const char *name;
            QByteArray pids; // "" for no record
            bool kept;
        } cases[] = {
            {"zelvo-d3ad", QByteArray::number(deadPid) + ' ' + QByteArray::number(deadPid), false},
            {"zelvo-wrapperalive", QByteArray::number(deadPid) + ' ' + QByteArray::number(sleeper.processId()), true},
            {"zelvo-appalive", QByteArray::number(QCoreApplication::applicationPid()), true},
            {"zelvo-freshnorecord", QByteArray(), true},
            {"other-dead", QByteArray::number(deadPid), true},
            {"zelvo-test-dead", QByteArray::number(deadPid), true}, // not a session's name
        };
        for (const auto &c : cases) {
            const QString dir = tmp + QLatin1Char('/') + QLatin1String(c.name);
            QVERIFY(QDir().mkpath(dir));
            writeScript(dir, QStringLiteral("config-0.json"), "{\"password\":\"x\"}");
            if (!c.pids.isEmpty())
                writeScript(dir, QStringLiteral("pids"), c.pids + '\n');
        }
        // The result is the number of directories removed: of the six cases, just zelvo-d3ad.
        QCOMPARE(DesktopVpnCore::removeStaleSessions(tmp), 1);
        for (const auto &c : cases)
            QVERIFY2(QFileInfo::exists(tmp + QLatin1Char('/') + QLatin1String(c.name)) == c.kept, c.name);
        sleeper.kill();
        // Waiting also reaps the child. A killed process that has not been reaped still holds its
        // id and can look alive, and zelvo-wrapperalive would then be kept in the next sweep.
        sleeper.waitForFinished();
        QCOMPARE(DesktopVpnCore::removeStaleSessions(tmp), 1); // the wrapper is gone now
    }

    // A session directory that is no longer private to us is not reused.
    void sessionDirectoryNotReusedWhenChanged()
    {
        DesktopVpnCore core(fastOptions());
        StatusLog log(&core);
        await(core.start(kConfig, true, 0));
        QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::connected), 10000);
        const QString first = core.sessionDirectory();
        // Changes the mode from 0700 to 0705: others may now list and enter the directory.
        QFile::setPermissions(first, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadOther | QFileDevice::ExeOther);
        // A new start while the first runs: the changed directory is not taken again.
        await(core.start(kConfig, true, 0));
        QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::connected), 10000);
        const QString second = core.sessionDirectory();
        QVERIFY(second != first);
        stopAndCheckGone(core);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(second), 5000);
        // The test removes the first directory itself, since it no longer counts on the core for
        // one whose rights were changed.
        QDir(first).removeRecursively();
    }

    // Three failed polls in a row change nothing; the fourth is a drop that stops the engine.
    void fourMissedPollsAreADrop()
    {
        const QString failFile = m_dir + QStringLiteral("/api-down");
        // The engine gets the name at its launch, but the file does not exist yet, so the API
        // answers at first. Making the file later turns the API off in a running engine.
        qputenv("ZELVO_STANDIN_FAIL_FILE", failFile.toUtf8());
        DesktopVpnCore core(fastOptions());
        StatusLog log(&core);
        await(core.start(kConfig, true, 0));
        QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::connected), 10000);
        const QString session = core.sessionDirectory();
        const qint64 pid = pidFromFile(m_pidFile);
        // The temporary object creates an empty file and closes it at the end of the statement.
        // The presence of the file is the signal; nothing is written to it.
        QFile(failFile).open(QIODevice::WriteOnly);
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::disconnected), 5000);
        // Four polls 200 ms apart: the first may come at once, the fourth not before 600 ms.
        QVERIFY2(clock.elapsed() >= 550, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(core.query(), VpnState::disconnected);
        // The control file must be gone when the drop is reported. The engine gets up to five
        // seconds more, since it is ended by another process.
        QVERIFY(!QFile::exists(session + QStringLiteral("/ctrl")));
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 5000);
        // stop() after that touches nothing and reports nothing.
        log.events.clear();
        await(core.stop());
        QTest::qWait(100); // no event to await: the check is that no status follows
        QVERIFY(log.events.isEmpty());
    }

    // An engine that ends by itself after connecting takes its wrapper with it, and the core
    // reports a plain disconnect without a message. The same exit before the first answered poll
    // is an error, as the early exit rows of startOutcomes show.
    void wrapperExitWhileConnectedIsADisconnect()
    {
        qputenv("ZELVO_STANDIN_DIE_AFTER", "2");
        DesktopVpnCore core(fastOptions());
        StatusLog log(&core);
        await(core.start(kConfig, true, 0));
        QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::connected), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::disconnected), 6000);
        QCOMPARE(log.last()->message, std::nullopt);
    }

    // The wrapper killed outright: the engine does not outlive it, whether the app is there to
    // see it go (it ends the wrapper's process group and reports the drop) or not (the engine
    // gets the kernel's parent-death signal), and the next connect works.
    void killedWrapperTakesTheEngine_data()
    {
        QTest::addColumn<bool>("throughCore");
        QTest::newRow("the core sees the wrapper die") << true;
        QTest::newRow("the wrapper alone") << false;
    }
    void killedWrapperTakesTheEngine()
    {
        QFETCH(bool, throughCore);
        if (throughCore) {
            DesktopVpnCore core(fastOptions());
            StatusLog log(&core);
            await(core.start(kConfig, true, 0));
            QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::connected), 10000);
            const qint64 engine = pidFromFile(m_pidFile);
            // The record ends in a line break, which simplified() removes, so the split gives
            // exactly two ids. The second is the wrapper's, and it is the one killed below.
            const QList<QByteArray> pids = readAll(core.sessionDirectory() + QStringLiteral("/pids")).simplified().split(' ');
            QCOMPARE(pids.size(), 2);
            QVERIFY(processAlive(engine));
            QCOMPARE(::kill(pid_t(pids[1].toLongLong()), SIGKILL), 0);
            QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::disconnected), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!processAlive(engine), 5000);
            // The control port is free again: a reconnect comes up.
            QFile::remove(m_pidFile);
            await(core.start(kConfig, true, 0));
            QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::connected), 10000);
            stopAndCheckGone(core);
            return;
        }
        if (!QFile::exists(QStringLiteral("/usr/bin/setpriv")) && !QFile::exists(QStringLiteral("/bin/setpriv")))
            QSKIP("no setpriv to give the engine a parent-death signal");
        // There is no core in this half, so nothing but the kernel can react to the wrapper's
        // death. The session is laid out by hand the way the wrapper demands: a private directory,
        // a control file that says "run" and a configuration.
        const QString session = m_tmp + QStringLiteral("/zelvo-wrapperalone");
        QVERIFY(QDir().mkpath(session));
        QFile::setPermissions(session, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeScript(session, QStringLiteral("ctrl"), "run");
        writeScript(session, QStringLiteral("config-0.json"), kConfig.toUtf8());
        // The app id is that of this test process, so the wrapper sees a living app and keeps
        // running. The empty last argument means that it runs without raised rights and has no
        // private directory of its own.
        const QString script = posixWrapperScript(standinPath(), session + QStringLiteral("/config-0.json"),
                                                  session + QStringLiteral("/ctrl"),
                                                  QString::number(QCoreApplication::applicationPid()),
                                                  QString::number(::geteuid()), QString());
        QProcess wrapper;
        // The engine inherits these streams from the wrapper. With the null device there is no
        // pipe that could fill up or stay open after the wrapper is gone.
        wrapper.setStandardInputFile(QProcess::nullDevice());
        wrapper.setStandardOutputFile(QProcess::nullDevice());
        wrapper.setStandardErrorFile(QProcess::nullDevice());
        wrapper.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("zelvo-wrapper")});
        QVERIFY(wrapper.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(processAlive(pidFromFile(m_pidFile)), 5000);
        const qint64 engine = pidFromFile(m_pidFile);
        // On Unix this sends SIGKILL, which a shell cannot trap, so the wrapper has no chance to
        // stop the engine itself.
        wrapper.kill();
        QVERIFY(wrapper.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(engine), 5000);
    }

    // A start finds the control port taken. An engine that an earlier session of this user left
    // running is stopped and the start goes on; anything else is named in the error at once
    // instead of a time-out, and left alone.
    void controlPortHeldAtStart_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("connects");
        QTest::newRow("engine of a session whose app is gone") << "deadApp" << true;
        QTest::newRow("engine of a session whose folder was swept") << "noFolder" << true;
        QTest::newRow("engine of another running app") << "liveApp" << false;
        QTest::newRow("another program") << "listener" << false;
    }
    void controlPortHeldAtStart()
    {
        QFETCH(QString, holder);
        QFETCH(bool, connects);
        QTcpServer listener;
        QProcess sleeper;
        QProcess old;
        // The leftover engine writes its id to a file of its own. The usual pid file then shows
        // whether the new start ran an engine.
        const QString oldPidFile = m_dir + QStringLiteral("/old.pid");
        if (holder == QLatin1String("listener")) {
            QVERIFY(listener.listen(QHostAddress::LocalHost, m_port));
        } else {
            // The leftover: the engine running a session configuration from the temporary folder.
            const QString session = m_tmp + QStringLiteral("/zelvo-0ld5e55i0n");
            QVERIFY(QDir().mkpath(session));
            const QString config = session + QStringLiteral("/config-3.json");
            // The old configuration names the same controller as the new start, so the leftover
            // engine takes the very port that the core is about to need.
            writeScript(session, QStringLiteral("config-3.json"),
                        DesktopVpnCore::withClashApi(kConfig, fastOptions().controller, QStringLiteral("old")).toUtf8());
            // This id decides the outcome: with a living process in the record the session belongs
            // to another app and must be left alone, and with a dead one its engine may be
            // stopped.
            qint64 app = 999999;
            if (holder == QLatin1String("liveApp")) {
                sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
                QVERIFY(sleeper.waitForStarted());
                app = sleeper.processId();
            } else {
                QProcess gone;
                gone.start(QStringLiteral("true"), QStringList{});
                QVERIFY(gone.waitForFinished());
                app = gone.processId() > 0 ? gone.processId() : app;
            }
            writeScript(session, QStringLiteral("pids"), QByteArray::number(app) + '\n');
            // The changed variable goes to this one process. The test's own environment keeps the
            // usual pid file for the core's engine.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ZELVO_STANDIN_PID_FILE"), oldPidFile);
            old.setProcessEnvironment(env);
            old.setStandardOutputFile(QProcess::nullDevice());
            // The configuration path on the command line lies in a session folder under the
            // temporary directory. In the row whose folder is swept, the pids record is gone as
            // well, so the running process itself is what is left to recognise.
            old.start(standinPath(), {QStringLiteral("run"), QStringLiteral("-c"), config});
            QVERIFY(old.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(pidFromFile(oldPidFile) > 0, 5000);
            // Listening on the port succeeds until the engine has taken it. The server is a
            // temporary, so a successful try gives the port back at once. Removing the folder
            // waits for this, because the engine has read its configuration by then.
            QTRY_VERIFY_WITH_TIMEOUT(!QTcpServer().listen(QHostAddress::LocalHost, m_port), 5000);
            if (holder == QLatin1String("noFolder"))
                QVERIFY(QDir(session).removeRecursively());
        }
        DesktopVpnCore core(fastOptions());
        StatusLog log(&core);
        await(core.start(kConfig, true, 0));
        if (connects) {
            QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::connected), 10000);
            // The state changes when the event loop handles the end of the process, so it is
            // polled and not read once.
            QTRY_COMPARE_WITH_TIMEOUT(old.state(), QProcess::NotRunning, 5000);
            stopAndCheckGone(core);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::error), 2000);
            // The message has to name the controller address, which the general errCouldNotConnect
            // does not.
            QVERIFY2(log.last()->message.value_or(QString()).contains(fastOptions().controller),
                     qPrintable(log.last()->message.value_or(QString())));
            // A pid file that was never written gives 0, and that must not count as a living
            // process.
            QVERIFY2(!processAlive(pidFromFile(m_pidFile)), "no engine of this start was run");
            if (holder == QLatin1String("liveApp"))
                QVERIFY(old.state() == QProcess::Running);
            // The session of the living app must still be there, which gives one match. With the
            // plain listener no such folder was made, so the count is 0.
            QCOMPARE(QDir(m_tmp).entryList({QStringLiteral("zelvo-*")}, QDir::AllEntries).filter(QStringLiteral("0ld5e55i0n"), Qt::CaseSensitive).size(),
                     holder == QLatin1String("liveApp") ? 1 : 0);
        }
        // cleanup() knows just the usual pid file, so the processes this test started itself are
        // ended here.
        if (old.state() != QProcess::NotRunning) {
            old.kill();
            old.waitForFinished(5000);
        }
        if (sleeper.state() != QProcess::NotRunning) {
            sleeper.kill();
            sleeper.waitForFinished(5000);
        }
    }

    // Session names cannot be guessed ahead: names made first by someone else in the shared
    // temporary folder, every name the next seconds would have given under a clock-based scheme
    // among them, do not block a connect.
    void plantedSessionNamesDoNotBlock()
    {
        // Every name of a half-second window a moment ahead, and the start made inside it.
        const qint64 from = QDateTime::currentMSecsSinceEpoch() + 1500;
        // Makes 500 times 20, so 10000 directories. Each name is the millisecond times 1000 plus
        // the attempt, written in base 36, so the start below would meet twenty taken names for
        // whichever millisecond it falls in.
        for (qint64 ms = from; ms < from + 500; ++ms) {
            for (int attempt = 0; attempt < 20; ++attempt) {
                const QByteArray name = QFile::encodeName(m_tmp + QStringLiteral("/zelvo-") + QString::number(ms * 1000 + attempt, 36));
                QCOMPARE(::mkdir(name.constData(), 0700), 0);
            }
        }
        // Waits until 20 ms into the window. The window begins 1.5 seconds ahead so that the
        // directories can be made before it opens.
        while (QDateTime::currentMSecsSinceEpoch() < from + 20)
            QTest::qWait(10);
        DesktopVpnCore core(fastOptions());
        StatusLog log(&core);
        await(core.start(kConfig, true, 0));
        QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::connected), 10000);
        const QString session = core.sessionDirectory();
        QCOMPARE(QFileInfo(session).absolutePath(), QFileInfo(m_tmp).absoluteFilePath());
        QCOMPARE(unixMode(session), 0700);
        // Sixteen characters after the prefix. The planted names have ten, so none of them can
        // match this pattern.
        QVERIFY(QFileInfo(session).fileName().contains(QRegularExpression(QStringLiteral("^zelvo-[0-9a-z]{16}$"))));
        stopAndCheckGone(core);
    }

    void stopWhenDisconnectedTouchesNothing()
    {
        DesktopVpnCore core(fastOptions());
        StatusLog log(&core);
        // TMPDIR points into the test's own directory, so files that other programs make meanwhile
        // cannot disturb the comparison.
        const QStringList before = QDir(QDir::tempPath()).entryList();
        await(core.stop());
        QTest::qWait(100); // no event to await: the check is that no status follows
        QVERIFY(log.events.isEmpty());
        QVERIFY(core.sessionDirectory().isEmpty());
        QCOMPARE(QDir(QDir::tempPath()).entryList(), before);
    }

    // The core waits no longer than its bound; the wrapper forces the engine down later.
    void stopReturnsWithinBoundWhenEngineIgnoresTerm()
    {
        // Set before the start, since the engine reads it from the environment it inherits.
        qputenv("ZELVO_STANDIN_IGNORE_TERM", "1");
        DesktopVpnCore::Options options = fastOptions();
        options.stopBound = 2s;
        DesktopVpnCore core(options);
        StatusLog log(&core);
        await(core.start(kConfig, true, 0));
        QTRY_VERIFY_WITH_TIMEOUT(log.lastIs(VpnState::connected), 10000);
        const qint64 pid = pidFromFile(m_pidFile);
        QElapsedTimer clock;
        clock.start();
        await(core.stop());
        const qint64 took = clock.elapsed();
        // The lower bound shows that the core did wait for the engine, and the upper one that it
        // gave up near its 2 second limit.
        QVERIFY2(took >= 1900 && took < 3500, qPrintable(QString::number(took)));
        QCOMPARE(core.query(), VpnState::disconnected);
        // The core already says disconnected while the engine is still running. Ending it is then
        // up to the wrapper, which gets up to 15 seconds here.
        QVERIFY(processAlive(pid));
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 15000);
    }

    // The expected texts are compared character by character, so they also fix the order of
    // members and the compact form. An existing clash_api is replaced in its place and not merged:
    // external_ui disappears, while cache_file before it and z after it stay where they were.
    // Input that is not a JSON object comes back as it was.
    void withClashApi_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("added at the end") << QStringLiteral("{\"log\":{},\"route\":{}}")
                                          << QStringLiteral("{\"log\":{},\"route\":{},\"experimental\":{\"clash_api\":{\"external_controller\":\"127.0.0.1:19090\",\"secret\":\"S\"}}}");
        QTest::newRow("other experimental members kept, clash_api replaced")
            << QStringLiteral("{\"experimental\":{\"cache_file\":{\"enabled\":true},\"clash_api\":{\"external_controller\":\"0.0.0.0:9090\",\"external_ui\":\"ui\"},\"z\":1},\"log\":{}}")
            << QStringLiteral("{\"experimental\":{\"cache_file\":{\"enabled\":true},\"clash_api\":{\"external_controller\":\"127.0.0.1:19090\",\"secret\":\"S\"},\"z\":1},\"log\":{}}");
        QTest::newRow("experimental not an object") << QStringLiteral("{\"experimental\":[1]}")
                                                    << QStringLiteral("{\"experimental\":{\"clash_api\":{\"external_controller\":\"127.0.0.1:19090\",\"secret\":\"S\"}}}");
        QTest::newRow("array unchanged") << QStringLiteral("[1,2]") << QStringLiteral("[1,2]");
        QTest::newRow("not JSON unchanged") << QStringLiteral("{oops") << QStringLiteral("{oops");
    }

    void withClashApi()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(DesktopVpnCore::withClashApi(input, DesktopVpnCore::defaultController(), QStringLiteral("S")), expected);
    }

    // The tunnel configuration as the engine receives it, for the schema check.
    void exportFinishedConfiguration()
    {
        // Writes a file more than it checks: the link is parsed, built into a configuration and
        // given the control API by the same functions the app uses. Without
        // ZELVO_ENGINE_CONFIG_DIR the test is skipped, after the parse has been checked.
        const auto profile = ConfigParser::parse(QStringLiteral("trojan://secret@example.com:443?sni=example.com#Tr"));
        QVERIFY(profile);
        const QString finished = DesktopVpnCore::withClashApi(
            dumpJson(SingBoxBuilder::build(BuildOptions{}, *profile)), DesktopVpnCore::defaultController(),
            newSecret());
        const QString dir = qEnvironmentVariable("ZELVO_ENGINE_CONFIG_DIR");
        if (dir.isEmpty())
            QSKIP("no export directory");
        QDir().mkpath(dir);
        QFile out(dir + QStringLiteral("/tunnel-with-control-api.json"));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(finished.toUtf8());
    }

    void diagnoseExit_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("expected"); // "<none>" for nothing
        // Longer than the 4000 characters that are looked at. In the last row the log has 4107
        // characters, so the word at its start falls outside and nothing is found.
        const QByteArray filler(4100, 'x');
        QTest::newRow("missing file") << QByteArray("<missing>") << QStringLiteral("<none>");
        QTest::newRow("blank") << QByteArray(" \r\n\t\n") << QStringLiteral("<none>");
        QTest::newRow("unrelated") << QByteArray("INFO started\nERROR dial tcp: refused\n") << QStringLiteral("<none>");
        // Both words are in the log and the xhttp one is in capitals, so this row fixes the order
        // of the checks and that letter case does not matter.
        QTest::newRow("xhttp wins over wintun") << QByteArray("open wintun failed\nunknown transport XHTTP\n")
                                                << QStringLiteral("xhttpUnsupported");
        QTest::newRow("tun failure gives its last line, case kept")
            << QByteArray("INFO a\r\nFATAL Configure TUN interface: Access denied\r\n  \r\n")
            << QStringLiteral("FATAL Configure TUN interface: Access denied");
        // The line that triggers the diagnosis and the line that is returned can differ: the match
        // may be anywhere in the part looked at, and the result is the last line with text.
        QTest::newRow("tun failure before a rejection word") << QByteArray("create tun: x\njson: bad\n")
                                                             << QStringLiteral("json: bad");
        QTest::newRow("rejection") << QByteArray("FATAL parse config: y\n") << QStringLiteral("FATAL parse config: y");
        QTest::newRow("only the last 4000 characters count")
            << QByteArray("wintun\n" + filler) << QStringLiteral("<none>");
    }

    void diagnoseExit()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, expected);
        const QString path = m_dir + QStringLiteral("/sing-box.log");
        // The marker leaves the file uncreated. A missing log must give no diagnosis, just as a
        // blank one does.
        if (log != "<missing>") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(log);
        }
        QCOMPARE(DesktopVpnCore::diagnoseExit(path).value_or(QStringLiteral("<none>")), expected);
    }

    // $ZELVO_SINGBOX, beside the app, among its packaged assets, each absolute PATH folder, then
    // ~/go/bin: each place once, in that order; a missing file, or one on PATH that cannot run, is
    // passed over.
    void resolveSingboxOrder()
    {
        const QString home = m_dir + QStringLiteral("/home");
        QVERIFY(QDir().mkpath(home + QStringLiteral("/go/bin")));
        const QString homeEngine = home + QStringLiteral("/go/bin/sing-box");
        // This file is empty and not executable, yet it is accepted further down. The test for
        // being runnable applies to the PATH folders and not to this place.
        QFile(homeEngine).open(QIODevice::WriteOnly);
        const QString pathA = m_dir + QStringLiteral("/path-a"), pathB = m_dir + QStringLiteral("/path-b");
        QVERIFY(QDir().mkpath(pathA) && QDir().mkpath(pathB));
        QFile(pathA + QStringLiteral("/sing-box")).open(QIODevice::WriteOnly); // not executable
        const QString pathEngine = writeScript(pathB, QStringLiteral("sing-box"), "#!/bin/sh\n");
        const QString exeDir = QCoreApplication::applicationDirPath();
        // The relative folder and the empty entry between the two colons are dropped. The trailing
        // slash after path-a must not show up as a double slash, and the app's own folder is not
        // listed again because it was already a candidate.
        const QByteArray path = "relative/bin:" + pathA.toUtf8() + "/:" + exeDir.toUtf8() + "::" + pathB.toUtf8();
        EnvGuard guard({{"HOME", home.toUtf8()}, {"ZELVO_SINGBOX", QByteArray("/nonexistent/sing-box")}, {"PATH", path}});

        QCOMPARE(singboxCandidates(),
                 (QStringList{QStringLiteral("/nonexistent/sing-box"), exeDir + QStringLiteral("/sing-box"),
                              exeDir + QStringLiteral("/data/resources/assets/bin/sing-box"),
                              pathA + QStringLiteral("/sing-box"), pathEngine, homeEngine}));
        // The first existing candidate that qualifies wins: the file in path-a exists but cannot
        // run, so the search goes on to path-b.
        QCOMPARE(resolveSingbox(), std::optional(pathEngine));
        // From here on the places are taken away or filled one by one: without PATH the home
        // folder is next, and a valid ZELVO_SINGBOX goes before everything.
        qputenv("PATH", "");
        QCOMPARE(resolveSingbox(), std::optional(homeEngine));
        qputenv("ZELVO_SINGBOX", standinPath().toUtf8());
        QCOMPARE(resolveSingbox(), std::optional(standinPath()));
        qputenv("ZELVO_SINGBOX", "");
        qputenv("HOME", "");
        // With HOME empty, the home folder comes from USERPROFILE, and the same engine is found
        // through it.
        EnvGuard profile({{"USERPROFILE", home.toUtf8()}});
        QCOMPARE(resolveSingbox(), std::optional(homeEngine));
    }

    void wrapperQuoting()
    {
        // The quote in the path needs a different treatment in each language. PowerShell doubles
        // it, giving 'it''s', while sh closes the string, adds an escaped quote and opens it
        // again, giving 'it'\''s'.
        const QString engine = QStringLiteral("/opt/it's/sing-box");
        const QString ps = windowsWrapperScript(engine, QStringLiteral("C:\\a'b\\config-0.json"), QStringLiteral("c"),
                                                QStringLiteral("42"), QStringLiteral("l"));
        QVERIFY(ps.startsWith(QStringLiteral("$SB = '/opt/it''s/sing-box'\n$CFG = 'C:\\a''b\\config-0.json'\n"
                                             "$CTRL = 'c'\n$APPPID = '42'\n$LOG = 'l'\n$STATE = \"$CTRL.state\"\n")));
        QVERIFY(ps.endsWith(QStringLiteral("  $p.WaitForExit(3000) | Out-Null\n}\nSet-State 'stopped'\n")));
        QVERIFY(!ps.contains(QLatin1Char('\r')));

        const QString sh = posixWrapperScript(engine, QStringLiteral("/c'fg"), QStringLiteral("/ctrl"), QStringLiteral("42"),
                                              QStringLiteral("1000"), QString());
        QVERIFY(sh.contains(QStringLiteral("\nSB='/opt/it'\\''s/sing-box'\nCFG='/c'\\''fg'\nCTRL='/ctrl'\nAPPPID='42'\n"
                                           "OWNER='1000'\nPRIV=''\n")));
        // The shell reads the values back exactly.
        QProcess p;
        // Keeps the part of the script before its umask line, which is the assignments, so the
        // shell can evaluate them without running the wrapper itself.
        const QString header = sh.section(QStringLiteral("umask 077"), 0, 0);
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), header + QStringLiteral("printf '%s|%s' \"$SB\" \"$CFG\"")});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), engine + QStringLiteral("|/c'fg"));
    }

    // PowerShell also ends a single-quoted string at U+2018..U+201B; each is doubled like the
    // ASCII quote. The script file starts with a UTF-8 byte-order mark.
    void powerShellQuoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << QStringLiteral("C:\\Temp") << QStringLiteral("'C:\\Temp'");
        QTest::newRow("ascii quote") << QStringLiteral("a'b") << QStringLiteral("'a''b'");
        // Each of the four is doubled with itself and not turned into the ASCII quote, so the
        // value PowerShell reads back is unchanged.
        for (const char16_t q : {u'\u2018', u'\u2019', u'\u201A', u'\u201B'}) {
            const QString c(QChar{q});
            QTest::addRow("U+%04X", unsigned(q)) << QStringLiteral("x") + c + QStringLiteral("y") << QStringLiteral("'x") + c + c + QStringLiteral("y'");
        }
        QTest::newRow("mixed, Persian user name")
            << QStringLiteral("C:\\Users\\\u0645\u0647\u0633\u0627\u2019'\\AppData") << QStringLiteral("'C:\\Users\\\u0645\u0647\u0633\u0627\u2019\u2019''\\AppData'");
        // The characters directly below and above the range U+2018 to U+201B, which must stay
        // single.
        QTest::newRow("neighbours untouched") << QStringLiteral("\u2017\u201C") << QStringLiteral("'\u2017\u201C'");
    }
    void powerShellQuoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, quoted);
        QCOMPARE(powerShellQuoted(value), quoted);
        const QByteArray file = windowsWrapperFile(value, QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("1"), QStringLiteral("l"));
        QVERIFY(file.startsWith("\xEF\xBB\xBF$SB = "));
        // The mark takes three bytes. What follows must be the same text that
        // windowsWrapperScript() gives, so the file differs from the script by its mark and
        // encoding alone.
        QCOMPARE(QString::fromUtf8(file.mid(3)), windowsWrapperScript(value, QStringLiteral("c"), QStringLiteral("c"),
                                                                      QStringLiteral("1"), QStringLiteral("l")));
        QVERIFY(QString::fromUtf8(file.mid(3)).startsWith(QStringLiteral("$SB = ") + quoted + QLatin1Char('\n')));
    }

    // The sh wrapper run directly: it refuses a session directory that is not private to the
    // calling user and never writes through a link planted there.
    void wrapperRefusesUnsafeSessions_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("raised"); // with its own private directory, as under pkexec
        QTest::addColumn<QString>("refusal"); // "" when it runs
        QTest::newRow("private directory runs") << "" << false << "";
        QTest::newRow("raised rights run") << "" << true << "";
        QTest::newRow("mode 0755") << "mode755" << false << "not private";
        QTest::newRow("mode 0755, raised") << "mode755" << true << "not private";
        QTest::newRow("another owner") << "owner" << true << "does not belong to the calling user";
        QTest::newRow("session directory is a link") << "dirlink" << true << "missing or a link";
        // The same planted link has two outcomes. Without raised rights the state file belongs in
        // the session, so the link is a reason to refuse. With them the state goes to the private
        // directory, the link is never used and the wrapper runs.
        QTest::newRow("state file a planted link") << "statelink" << false << "the state file is a link";
        QTest::newRow("planted links, raised") << "statelink" << true << "";
        QTest::newRow("private directory planted as a link") << "privlink" << true << "cannot create a private directory";
    }
    void wrapperRefusesUnsafeSessions()
    {
        QFETCH(QString, setup);
        QFETCH(bool, raised);
        QFETCH(QString, refusal);
        const QString real = m_dir + QStringLiteral("/session");
        QVERIFY(QDir().mkpath(real));
        QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QString session = real;
        if (setup == QLatin1String("mode755"))
            QFile::setPermissions(real, QFile::permissions(real) | QFileDevice::ReadOther | QFileDevice::ExeOther);
        if (setup == QLatin1String("dirlink")) {
            session = m_dir + QStringLiteral("/linked");
            QVERIFY(QFile::link(real, session));
        }
        // A file the wrapper must never write, reached through links planted in the session.
        const QString victim = m_dir + QStringLiteral("/victim");
        writeScript(m_dir, QStringLiteral("victim"), "precious\n");
        if (setup == QLatin1String("statelink"))
            QVERIFY(QFile::link(victim, real + QStringLiteral("/ctrl.state")));
        // Carries the id of this process, so test runs going on at the same time do not share it.
        const QString priv = QStringLiteral("/tmp/zelvo-priv-test%1").arg(QCoreApplication::applicationPid());
        QFile::remove(priv); // a link first, so that nothing is removed through it
        QDir(priv).removeRecursively();
        if (setup == QLatin1String("privlink"))
            QVERIFY(QFile::link(m_dir, priv));

        // Shows which streams and file the engine was given. Its arguments are run, -c and the
        // configuration path, so $3 is that path, and its content goes to the error stream. The
        // final exec keeps the process id, so stopping the engine stops the sleep.
        const QString engine = writeScript(m_dir, QStringLiteral("engine"),
                                           "#!/bin/sh\necho engine-out\necho \"engine-err $3\" >&2\ncat \"$3\" >&2\nexec sleep 30\n");
        const QString config = m_dir + QStringLiteral("/config.json");
        writeScript(m_dir, QStringLiteral("config.json"), "{\"secret\":1}");
        const QString ctrl = session + QStringLiteral("/ctrl");
        writeScript(real, QStringLiteral("ctrl"), "run");
        // An id one higher than the real one makes the directory look like someone else's, without
        // the need to change its owner.
        const QString owner = QString::number(setup == QLatin1String("owner") ? ::geteuid() + 1 : ::geteuid());
        const QString script = posixWrapperScript(engine, config, ctrl, QString::number(QCoreApplication::applicationPid()),
                                                  owner, raised ? priv : QString());
        QProcess wrapper;
        // With raised rights the configuration comes in on standard input, and the wrapper makes
        // its own copy of it in the private directory.
        wrapper.setStandardInputFile(raised ? config : QProcess::nullDevice());
        wrapper.setStandardOutputFile(m_dir + QStringLiteral("/out"));
        wrapper.setStandardErrorFile(m_dir + QStringLiteral("/err"));
        // With sh -c, the argument after the script becomes $0, so the wrapper has a name without
        // having a file.
        wrapper.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("zelvo-wrapper")});
        QVERIFY(wrapper.waitForStarted());
        if (!refusal.isEmpty()) {
            QVERIFY(wrapper.waitForFinished(5000));
            // A refusal has its own exit code, and it comes before the engine is launched, so the
            // engine's greeting must not be in the output.
            QCOMPARE(wrapper.exitCode(), 3);
            QVERIFY2(readAll(m_dir + QStringLiteral("/err")).contains(refusal.toUtf8()), readAll(m_dir + QStringLiteral("/err")).constData());
            QVERIFY(!readAll(m_dir + QStringLiteral("/out")).contains("engine-out"));
        } else {
            const QString state = raised ? priv + QStringLiteral("/state") : ctrl + QStringLiteral(".state");
            QTRY_COMPARE_WITH_TIMEOUT(readAll(state).trimmed(), QByteArray("running"), 5000);
            // The engine writes to what the app opened, and reads the configuration given.
            QTRY_VERIFY_WITH_TIMEOUT(readAll(m_dir + QStringLiteral("/out")).contains("engine-out"), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(readAll(m_dir + QStringLiteral("/err")).contains("{\"secret\":1}"), 5000);
            if (raised) {
                // Mode 0711 lets the user's app reach the state file by its name but not list the
                // directory. The configuration copy beside it stays readable by its owner alone.
                QCOMPARE(unixMode(priv), 0711);
                QCOMPARE(unixMode(priv + QStringLiteral("/config.json")), 0600);
            }
            // The wrapper watches this file. The new word makes it end the engine and leave with
            // code 0, well before the engine's 30 second sleep is over.
            writeScript(real, QStringLiteral("ctrl"), "stop");
            QVERIFY(wrapper.waitForFinished(15000));
            QCOMPARE(wrapper.exitCode(), 0);
            if (raised)
                QVERIFY2(!QFileInfo::exists(priv), "the private directory and its configuration copy are gone");
        }
        // Checked for every row, refused or not, because the wrapper could have written through
        // the link before it refused.
        QCOMPARE(readAll(victim), QByteArray("precious\n"));
        if (setup == QLatin1String("privlink"))
            QVERIFY(QFileInfo(priv).isSymLink()); // left as it was, nothing made through it
        QFile::remove(priv);
        QDir(priv).removeRecursively();
    }
};

// Runs the tests under a QCoreApplication, which needs no display but gives the event loop that
// processes and timers depend on. The moc include below is required because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(DesktopVpnCoreTest)
#include "tst_DesktopVpnCore.moc"
