// The client side of the tunnel service: how the core reads what the service says (against a
// scripted peer on a socket), the choice between the service and the local engine, and, as root,
// zelvonet-cli connect from unprivileged users through the real service with the engine stand-in.

#include "fixtures/TestHelpers.h"
#include "fixtures/TestHttpServer.h"
#include "service/ServiceVpnCore.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvo;
using namespace zelvo::test;

namespace {

// The command-line client receives this link on its standard input, while kConfig goes straight to
// the cores under test.
const QString kLink = QStringLiteral("trojan://secret@example.com:443?sni=example.com#Tr");
const QString kConfig = QStringLiteral(R"({"log":{"level":"info"},"outbounds":[{"type":"direct","tag":"direct"}]})");

// A peer on a socket that answers hellos and, to a start or a stop, sends the lines it is given
// ("<close>" closes the connection).
class ScriptedService : public QObject
{
public:
    // A socket file left at the path would make listen() fail, so it is removed first. A
    // constructor cannot return the outcome, which is why tests check `listening` before going on.
    explicit ScriptedService(const QString &path)
    {
        QLocalServer::removeServer(path);
        listening = server.listen(path);
        connect(&server, &QLocalServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QLocalSocket *s = server.nextPendingConnection()) {
                connections.append(s);
                connect(s, &QLocalSocket::readyRead, this, [this, s] { read(s); });
            }
        });
    }

    bool listening = false;
    // When false, a hello is still read and recorded but gets no reply, which plays a service that
    // accepts connections and then hangs.
    bool answerHello = true;
    // Lines without their final newline, which send() adds. They are looked up when the request
    // arrives, so a test can set them after the client has connected.
    QList<QByteArray> onStart, onStop;
    QStringList requests; // the types received, in order
    // The server owns these sockets, so the list holds QPointers, which turn null once a socket is
    // deleted. Check an entry before using it.
    QList<QPointer<QLocalSocket>> connections;
    QLocalServer server;

    void send(QLocalSocket *s, const QList<QByteArray> &lines)
    {
        for (const QByteArray &line : lines) {
            if (line == "<close>") {
                // Lines written earlier still reach the client, since QLocalSocket finishes
                // pending writes before it closes. Entries after "<close>" are not sent.
                s->disconnectFromServer();
                return;
            }
            s->write(line + '\n');
        }
    }

private:
    void read(QLocalSocket *s)
    {
        // A line that has arrived only in part stays in the socket's buffer until the signal comes
        // again with the rest.
        while (s->canReadLine()) {
            const auto json = parseJson(QString::fromUtf8(s->readLine()));
            // Text that is not a JSON object gives an empty type. It is still recorded in
            // `requests`, but nothing is sent back.
            const QString type = json && json->is_object() ? fromStd(json->value("type", std::string())) : QString();
            requests << type;
            if (type == u"hello" && answerHello)
                s->write(service::encodeFrame(service::helloReply()));
            else if (type == u"start")
                send(s, onStart);
            else if (type == u"stop")
                send(s, onStop);
        }
    }
};

// "state" or "state:message" for each event.
QStringList eventsOf(const QList<VpnStatus> &events)
{
    // An error with the message errTunnelInUse becomes "error:errTunnelInUse"; a state without a
    // message stays a bare name. This lets a test compare a whole sequence as one list of strings.
    QStringList out;
    for (const VpnStatus &e : events)
        out << vpnStateName(e.state) + (e.message ? QStringLiteral(":") + *e.message : QString());
    return out;
}

// The state must be a name that vpnStateFromName knows, because its result is dereferenced
// unchecked. Frames for someone who is not the owner carry no counters. With `down` at 300 the
// four counters are 100, 300, 0 and 300.
QByteArray statusLine(const char *state, bool owner = true, const char *message = nullptr, qint64 down = 0)
{
    return service::encodeFrame(service::statusReply(*service::vpnStateFromName(QString::fromLatin1(state)),
                                                     message ? std::optional(QString::fromUtf8(message)) : std::nullopt,
                                                     owner, owner ? std::optional(VpnStats{down / 3, down, 0, down}) : std::nullopt))
        .chopped(1);
}

QByteArray errorLine(const char *key, const char *words)
{
    // The frame's closing newline is cut off here because ScriptedService::send() puts one after
    // every line.
    return service::encodeFrame(service::errorReply(QString::fromLatin1(key), QString::fromUtf8(words))).chopped(1);
}

// --- processes, for the tests against the real service ---------------------------------------

qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The second field is the program name in brackets, and it may itself contain spaces or
    // brackets, so the search runs from the end. "42 (a b) S 7 1" leaves "S 7 1", whose item 1 is
    // the parent, 7. A process that is gone gives 0.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 ? 0 : text.mid(close + 2).split(' ').value(1).toLongLong();
}

// Engine stand-ins running below the process `ancestor`.
QList<qint64> enginesBelow(qint64 ancestor)
{
    QList<qint64> found;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool numeric = false;
        const qint64 pid = it.fileName().toLongLong(&numeric);
        // /proc also holds directories that are not processes. A process may end at any point
        // during this scan, so each failed step just moves on to the next entry.
        if (!numeric || !processAlive(pid))
            continue;
        QFile cmdline(it.filePath() + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates arguments with NUL bytes. value() gives an empty array for a
        // missing argument, so a process with an empty command line is passed over without an
        // index error.
        const QList<QByteArray> args = cmdline.read(4096).split('\0');
        if (!args.value(0).endsWith("engine-standin") || args.value(1) != "run")
            continue;
        // Climbs from the parent, so helper processes between the service and the engine do not
        // matter. The climb ends at process 1, at a vanished process (0) or after 16 steps, which
        // keeps it finite even if the tree changes meanwhile.
        for (qint64 p = parentOf(pid), hops = 0; p > 1 && hops < 16; p = parentOf(p), ++hops) {
            if (p == ancestor) {
                found << pid;
                break;
            }
        }
    }
    return found;
}

QString statusField(qint64 pid, const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n')) {
        // The colon makes the field name match in full. Tabs between values become single spaces,
        // so Uid reads as four numbers split by spaces, the real user first.
        if (line.startsWith(field + ':'))
            return QString::fromLatin1(line.mid(field.size() + 1).simplified());
    }
    return {};
}

// One zelvonet-cli connect as an unprivileged user, its output lines parsed as they come.
class CliAs : public QObject
{
public:
    // Needs root, since it hands the home directory to another user and then switches to that
    // user. Data, configuration, runtime and temporary files all go below that home, so two
    // clients share nothing but the service socket.
    CliAs(const QString &cli, uid_t uid, const QString &home, const QString &socket, const QString &probeUrl)
    {
        QDir().mkpath(home);
        ::chown(QFile::encodeName(home).constData(), uid, uid);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        env.insert(QStringLiteral("TMPDIR"), home);
        env.insert(QStringLiteral("ZELVO_SERVICE_SOCKET"), socket);
        env.insert(QStringLiteral("ZELVO_SINGBOX"), QStringLiteral("/nonexistent/sing-box")); // never a local engine
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral("setpriv"));
        // setpriv replaces itself with the client, so the process id held by QProcess is the
        // client's own and a signal sent to it reaches the client. Clearing the groups drops those
        // inherited from root.
        process.setArguments({QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                              QStringLiteral("--clear-groups"), QStringLiteral("--"),
                              cli, QStringLiteral("connect"),
                              QStringLiteral("-"), QStringLiteral("--probe-url"), probeUrl});
        connect(&process, &QProcess::readyReadStandardOutput, this, [this] { collect(); });
        process.start();
        // QProcess buffers this until the program runs and closes the channel only after it is
        // written. The client, told by "-" to read the link from its input, then sees the end of
        // it.
        process.write(kLink.toUtf8());
        process.closeWriteChannel();
    }
    ~CliAs() override
    {
        // Reached with a live process when a check failed halfway, because the macros return early
        // from the test.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void collect()
    {
        // Output comes in arbitrary pieces. Whole lines are taken off the front, and an unfinished
        // one waits in `pending` for the next call. Lines that are not JSON objects are dropped.
        pending += process.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const auto json = parseJson(QString::fromUtf8(pending.left(nl)));
            pending.remove(0, nl + 1);
            if (json && json->is_object())
                lines.append(*json);
        }
    }
    bool saw(const char *status) const
    {
        // Searches every line so far, so it stays true after the client has moved on to another
        // status.
        return std::any_of(lines.cbegin(), lines.cend(), [status](const OJson &l) { return l["status"] == status; });
    }
    // Gives -1 before the first line. After that the latest line must hold a numeric
    // downloadTotal.
    qint64 lastDownload() const { return lines.isEmpty() ? -1 : lines.last()["downloadTotal"].get<qint64>(); }

    QProcess process;
    QList<OJson> lines;
    QByteArray pending;
};

} // namespace

class ServiceClientTest : public QObject
{
    Q_OBJECT

    QString m_dir;

private Q_SLOTS:
    // Runs before every row, not just every test function, so each row gets its own directory and
    // no socket from the row before it.
    void init() { m_dir = freshDir(QStringLiteral("service-client")); }
    void cleanup() { QDir(m_dir).removeRecursively(); }

    // What the service says, as the core's status stream.
    void readsTheService_data()
    {
        QTest::addColumn<QList<QByteArray>>("onStart");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("serviceWords");

        // The core reports "connecting" by itself when a start begins, and the service's own
        // "connecting" does not produce a second event.
        QTest::newRow("connects, with counters")
            << QList<QByteArray>{statusLine("connecting"), statusLine("connected", true, nullptr, 300)}
            << QStringList{"connecting", "connected"} << QString();
        // Frames marked as not owned yield no event, before or after the error. The key becomes
        // the event's message, and the service's words are kept for lastServiceError().
        QTest::newRow("another user's tunnel: its frames ignored, the start refused")
            << QList<QByteArray>{statusLine("connected", false), errorLine("errTunnelInUse", "the tunnel is in use by another user"),
                                 statusLine("connected", false)}
            << QStringList{"connecting", "error:errTunnelInUse"} << QStringLiteral("the tunnel is in use by another user");
        // For this key the event carries the words and not the key, because the words say which
        // member was at fault.
        QTest::newRow("a configuration refused says which member")
            << QList<QByteArray>{errorLine("errConfigRefused", "log.output: /etc/x is outside the working directory")}
            << QStringList{"connecting", "error:log.output: /etc/x is outside the working directory"}
            << QStringLiteral("log.output: /etc/x is outside the working directory");
        // The failure arrives as a status frame and not as an error reply, so its message goes
        // into the event and lastServiceError() stays empty.
        QTest::newRow("an engine that cannot start: its diagnosis")
            << QList<QByteArray>{statusLine("connecting"), statusLine("error", true, "FATAL[0000] open tun: busy")}
            << QStringList{"connecting", "error:FATAL[0000] open tun: busy"} << QString();
        // When one tunnel replaces another, the service first reports the old one going down.
        // Those two frames must be swallowed, or the new start would seem to end before it began.
        QTest::newRow("the replaced tunnel going down is not this start's end")
            << QList<QByteArray>{statusLine("disconnecting"), statusLine("disconnected"), statusLine("connecting"),
                                 statusLine("connected", true, nullptr, 30)}
            << QStringList{"connecting", "connected"} << QString();
        // Compare with the next row: the same lost connection is a plain "disconnected" once the
        // tunnel was up, but an error while it was still coming up.
        QTest::newRow("the service gone while connected: a drop")
            << QList<QByteArray>{statusLine("connected", true, nullptr, 30), "<close>"}
            << QStringList{"connecting", "connected", "disconnected"} << QString();
        QTest::newRow("the service gone while connecting: a failed start")
            << QList<QByteArray>{statusLine("connecting"), "<close>"}
            << QStringList{"connecting", "error:errCoreLaunchFailed"} << QString();
        // Broken input is handled like a lost connection, so after "connected" it ends in
        // "disconnected" without a message.
        QTest::newRow("an unreadable message: the connection is dropped")
            << QList<QByteArray>{statusLine("connected", true, nullptr, 30), "{not json"}
            << QStringList{"connecting", "connected", "disconnected"} << QString();
    }

    void readsTheService()
    {
        QFETCH(QList<QByteArray>, onStart);
        QFETCH(QStringList, events);
        QFETCH(QString, serviceWords);
        const QString path = m_dir + QStringLiteral("/s.sock");
        ScriptedService peer(path);
        QVERIFY(peer.listening);
        peer.onStart = onStart;
        ServiceVpnCore core({.socketPath = path});
        QList<VpnStatus> seen;
        connect(&core, &VpnCore::status, this, [&seen](const VpnStatus &s) { seen << s; });
        await(core.start(kConfig, true, 0));
        QTRY_COMPARE_WITH_TIMEOUT(eventsOf(seen), events, 3000);
        QTest::qWait(100); // nothing more follows
        QCOMPARE(eventsOf(seen), events);
        QCOMPARE(core.query(), seen.last().state);
        QCOMPARE(core.lastServiceError(), serviceWords);
        for (const VpnStatus &e : seen) {
            if (e.state == VpnState::connected) {
                QVERIFY(e.stats.downloadTotal > 0);
                // statusLine() writes the same number as total and as speed, so equality shows
                // that both fields were read from their own places.
                QCOMPARE(e.stats.downloadSpeed, e.stats.downloadTotal);
            }
        }
        // The hello has to go out before the start. What the client sends afterwards is left open.
        QCOMPARE(peer.requests.mid(0, 2), (QStringList{"hello", "start"}));
    }

    // A stop asks the service, waits for the tunnel to be down and lets the connection go.
    void stopWaitsForTheServiceAndCloses()
    {
        const QString path = m_dir + QStringLiteral("/s.sock");
        ScriptedService peer(path);
        QVERIFY(peer.listening);
        peer.onStart = {statusLine("connected", true, nullptr, 30)};
        ServiceVpnCore core({.socketPath = path});
        QList<VpnStatus> seen;
        connect(&core, &VpnCore::status, this, [&seen](const VpnStatus &s) { seen << s; });
        await(core.start(kConfig, true, 0));
        QTRY_COMPARE(core.query(), VpnState::connected);
        // The service reports the way down a moment after the stop.
        peer.onStop = {statusLine("disconnecting")};
        // The peer answers the stop with "disconnecting" at once, and "disconnected" follows only
        // after 300 ms. The check below asks for 250 ms, which leaves slack for timer precision
        // and for the clock starting slightly later.
        QTimer::singleShot(300, &peer, [&peer] {
            if (!peer.connections.isEmpty() && peer.connections.first())
                peer.send(peer.connections.first(), {statusLine("disconnected")});
        });
        QElapsedTimer clock;
        clock.start();
        await(core.stop());
        QVERIFY2(clock.elapsed() >= 250, "the stop did not wait for the service");
        QTRY_COMPARE(eventsOf(seen), (QStringList{"connecting", "connected", "disconnecting", "disconnected"}));
        QVERIFY(peer.requests.contains(QStringLiteral("stop")));
        // A deleted socket and an unconnected one both mean that the client has let go. It is
        // polled because the peer learns of it through its event loop.
        QTRY_VERIFY(!peer.connections.first() || peer.connections.first()->state() == QLocalSocket::UnconnectedState);
    }

    // Nothing at the path, or a peer that never says hello: the service does not answer, soon.
    void openFailsWithoutAnAnsweringService_data()
    {
        QTest::addColumn<bool>("listen");
        QTest::newRow("no socket") << false;
        QTest::newRow("a socket that never answers") << true;
    }

    void openFailsWithoutAnAnsweringService()
    {
        QFETCH(bool, listen);
        const QString path = m_dir + QStringLiteral("/s.sock");
        std::unique_ptr<ScriptedService> peer;
        if (listen) {
            peer = std::make_unique<ScriptedService>(path);
            // Set before the event loop runs again, so no hello can be answered in between.
            peer->answerHello = false;
        }
        // The limit of 300 ms bounds the wait for a hello. The 2000 ms allowed below is loose on
        // purpose, for slow machines.
        ServiceVpnCore core({.socketPath = path, .answerLimit = std::chrono::milliseconds(300)});
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!await(core.open()));
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(!core.isOpen());
    }

    // The app's core: the service when it answers at connect time, the local engine otherwise.
    void choosesThePathAtEachStart()
    {
        const QString path = m_dir + QStringLiteral("/s.sock");
        // With no engine at this path, the local route must end in errSingboxNotFound, which also
        // proves that the local route was really taken.
        EnvGuard env({{"ZELVO_SINGBOX", QByteArray("/nonexistent/sing-box")}});
        AutoVpnCore core({.socketPath = path});
        QList<VpnStatus> seen;
        connect(&core, &VpnCore::status, this, [&seen](const VpnStatus &s) { seen << s; });

        await(core.start(kConfig, true, 0));
        QCOMPARE(core.via(), QStringLiteral("local"));
        QTRY_VERIFY(!seen.isEmpty() && seen.last().state == VpnState::error);
        QCOMPARE(seen.last().message, std::optional(QStringLiteral("errSingboxNotFound")));

        // A service started later is used by the next start.
        ScriptedService peer(path);
        QVERIFY(peer.listening);
        // The same core object is used again: the choice belongs to each start and is not
        // remembered from the one before.
        peer.onStart = {statusLine("connected", true, nullptr, 30)};
        seen.clear();
        await(core.start(kConfig, true, 0));
        QCOMPARE(core.via(), QStringLiteral("service"));
        QTRY_COMPARE(core.query(), VpnState::connected);
        QCOMPARE(eventsOf(seen), (QStringList{"connecting", "connected"}));
    }

    // Disconnecting while a start still asks for the service: nothing starts after all.
    void aStopWhileChoosingDropsTheStart()
    {
        const QString path = m_dir + QStringLiteral("/s.sock");
        ScriptedService peer(path);
        QVERIFY(peer.listening);
        peer.onStart = {statusLine("connected", true, nullptr, 30)};
        AutoVpnCore core({.socketPath = path});
        QList<VpnStatus> seen;
        connect(&core, &VpnCore::status, this, [&seen](const VpnStatus &s) { seen << s; });
        // Not awaited here. The peer lives in this thread and can answer the hello only when the
        // event loop runs, which happens inside the next await, so the stop is issued while the
        // choice is still open.
        auto starting = core.start(kConfig, true, 0); // waits for the service's hello
        await(core.stop());
        await(std::move(starting));
        // Leaves time for a late start request to reach the peer before its absence is checked.
        QTest::qWait(200);
        QVERIFY(!peer.requests.contains(QStringLiteral("start")));
        QCOMPARE(core.query(), VpnState::disconnected);
        // Not even "connecting" may be reported for a start that was dropped.
        QCOMPARE(eventsOf(seen), QStringList());
    }

    // zelvonet-cli connect from unprivileged users through the real service.
    void cliThroughTheService()
    {
        if (::geteuid() != 0)
            QSKIP("runs the tunnel service, which needs root");
        const QString serviceBin = builtExecutable(QStringLiteral("zelvonet-service"));
        QVERIFY2(QFile::exists(serviceBin), qPrintable(serviceBin));
        ::chmod(QFile::encodeName(m_dir).constData(), 0755);
        // The test does not make the "run" directory; the service has to create it along with the
        // socket.
        const QString socket = m_dir + QStringLiteral("/run/service.sock");
        // The other users run copies: the build tree may be out of their reach.
        QDir().mkpath(m_dir + QStringLiteral("/bin"));
        const QString cli = m_dir + QStringLiteral("/bin/zelvonet-cli");
        const QString engineBin = m_dir + QStringLiteral("/bin/engine-standin");
        QVERIFY(QFile::copy(builtExecutable(QStringLiteral("zelvonet-cli")), cli));
        QVERIFY(QFile::copy(builtExecutable(QStringLiteral("engine-standin")), engineBin));
        for (const QString &bin : {cli, engineBin})
            ::chmod(QFile::encodeName(bin).constData(), 0755);

        TestHttpServer probe;
        QVERIFY(probe.listen());
        probe.setHandler([](const TestHttpServer::Request &) { return TestHttpServer::Reply::text("", 204); });
        const QString probeUrl = probe.origin() + QStringLiteral("/generate_204");

        QProcess service;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELVO_SINGBOX"), engineBin);
        service.setProcessEnvironment(env);
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.start(serviceBin, {QStringLiteral("--socket"), socket, QStringLiteral("--engine-user"), QStringLiteral("nobody")});
        QVERIFY(service.waitForStarted());
        // Also runs when a check returns early. The clients are declared later and so destroyed
        // first, which means that they are gone before the service is asked to end.
        auto stopService = qScopeGuard([&service] {
            service.terminate();
            if (!service.waitForFinished(5000))
                service.kill();
        });
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 5000);

        // The first user connects: through the service, the engine as the engine user, counters flow.
        CliAs first(cli, 65534, m_dir + QStringLiteral("/home-a"), socket, probeUrl);
        QTRY_VERIFY_WITH_TIMEOUT(first.saw("connected"), 15000);
        QCOMPARE(first.lines.first()["via"], "service");
        QCOMPARE(first.lines.first()["status"], "connecting");
        const qint64 before = first.lastDownload();
        // A total that keeps growing shows that status frames go on arriving after the connection
        // is made.
        QTRY_VERIFY_WITH_TIMEOUT(first.lastDownload() > before, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(first.lines.cbegin(), first.lines.cend(),
                                             [](const OJson &l) { return l["internetOk"] == true; }),
                                 10000);
        const QList<qint64> engines = enginesBelow(service.processId());
        QCOMPARE(engines.size(), 1);
        const qint64 engine = engines.first();
        // Item 0 is the real user id. The check relies on "nobody", given to the service as the
        // engine user, having the id 65534 on this system.
        QCOMPARE(statusField(engine, "Uid").split(QLatin1Char(' ')).value(0), QStringLiteral("65534"));

        // A second user is told the tunnel is in use; the first tunnel stays up.
        CliAs second(cli, 65533, m_dir + QStringLiteral("/home-b"), socket, probeUrl);
        QVERIFY(second.process.waitForFinished(15000));
        // Picks up output that was still buffered when the process ended, so that last() really is
        // the final line.
        second.collect();
        QCOMPARE(second.process.exitCode(), 1);
        QVERIFY(!second.lines.isEmpty());
        QCOMPARE(second.lines.first()["via"], "service");
        QCOMPARE(second.lines.last()["status"], "error");
        QCOMPARE(second.lines.last()["error"], "errTunnelInUse");
        // The same process id as before the second client came, so the engine was neither stopped
        // nor replaced.
        QVERIFY(processAlive(engine));
        const qint64 still = first.lastDownload();
        QTRY_VERIFY_WITH_TIMEOUT(first.lastDownload() > still, 5000);
        QCOMPARE(first.lines.last()["status"], "connected");

        // Ctrl-C: the tunnel goes down and the engine with it.
        ::kill(pid_t(first.process.processId()), SIGINT);
        // The client needs time to bring the tunnel down before it exits, hence the generous
        // limit; a clean end is status 0 with "disconnected" as its last line.
        QVERIFY(first.process.waitForFinished(20000));
        first.collect();
        QCOMPARE(first.process.exitCode(), 0);
        QCOMPARE(first.lines.last()["status"], "disconnected");
        // Polled because the engine may take a moment longer to disappear than the client.
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(engine), 3000);
    }
};

QTEST_GUILESS_MAIN(ServiceClientTest)
#include "tst_ServiceClient.moc"
