// The tunnel service as its clients meet it: the real zelvonet-service runs as root on a socket
// in a temporary folder, the engine stand-in as its engine under the user "nobody", and the
// clients as other unprivileged users (through setpriv and service-client-relay).

#include "fixtures/TestHelpers.h"
#include "service/ServiceProtocol.h"
#include "util/JsonRead.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr uint kOwnerUid = 65532;
constexpr uint kOtherUid = 65533;
constexpr uint kEngineUid = 65534; // nobody
constexpr char kTunnelCaps[] = "0000000000003400"; // net_bind_service, net_admin, net_raw

const OJson kConfig = OJson::parse(R"({"log":{"level":"info"},"outbounds":[{"type":"direct","tag":"direct"}]})");

// Engines running a configuration from a working directory under `base`.
QList<qint64> engines(const QString &base)
{
    QList<qint64> found;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool numeric = false;
        const qint64 pid = it.fileName().toLongLong(&numeric);
        if (!numeric || !processAlive(pid))
            continue;
        QFile cmdline(it.filePath() + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.read(8192).split('\0');
        if (args.size() >= 4 && args[0].endsWith("engine-standin") && args[1] == "run" &&
            QFile::decodeName(args[3]).startsWith(base + QStringLiteral("/engine-")))
            found << pid;
    }
    return found;
}

QMap<QByteArray, QByteArray> procStatus(qint64 pid)
{
    QMap<QByteArray, QByteArray> fields;
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return fields;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            fields.insert(line.left(colon), line.mid(colon + 1).simplified());
    }
    return fields;
}

bool isStatus(const OJson &frame, const char *state)
{
    return frame.value("type", "") == "status" && frame.value("state", "") == state;
}

bool isError(const OJson &frame, const char *key)
{
    return frame.value("type", "") == "error" && frame.value("error", "") == key;
}

// The service, run as root in the foreground.
class Service
{
public:
    explicit Service(const QString &dir)
        : socket(dir + QStringLiteral("/service.sock"))
        , dir(dir)
    {
    }
    ~Service() { stop(); }

    // `engineEnv`: variables for the engine stand-in, which the service passes on.
    bool start(const QStringList &engineEnv = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELVO_SINGBOX"), builtExecutable(QStringLiteral("engine-standin")));
        for (const QString &item : engineEnv)
            env.insert(item.section(QLatin1Char('='), 0, 0), item.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(builtExecutable(QStringLiteral("zelvonet-service")),
                      {QStringLiteral("--socket"), socket, QStringLiteral("--engine-user"), QStringLiteral("nobody")});
        if (!process.waitForStarted(5000))
            return false;
        return QTest::qWaitFor([this] {
            QLocalSocket probe;
            probe.connectToServer(socket);
            return probe.waitForConnected(200) || process.state() == QProcess::NotRunning;
        }, 10000) && process.state() == QProcess::Running;
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }

    QProcess process;
    QString socket;
    QString dir;
};

// A client of the service as the given user, through the relay.
class Client
{
public:
    Client(uint uid, const QString &socket)
    {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(setpriv, {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                                QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                builtExecutable(QStringLiteral("service-client-relay")), socket});
        process.waitForStarted(5000);
    }
    ~Client()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void send(const OJson &message) { process.write(service::encodeFrame(message)); }

    // The first frame not yet taken that matches, waiting for it; frames before it are taken too.
    std::optional<OJson> waitFor(const std::function<bool(const OJson &)> &match, int ms = 10000)
    {
        std::optional<OJson> found;
        (void)QTest::qWaitFor([&] {
            read();
            while (m_taken < frames.size()) {
                const OJson &frame = frames[m_taken++];
                if (match(frame)) {
                    found = frame;
                    return true;
                }
            }
            return process.state() == QProcess::NotRunning && process.bytesAvailable() == 0;
        }, ms);
        return found;
    }

    void read()
    {
        m_buffer += process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            auto parsed = readJsonText(m_buffer.left(end)).value;
            m_buffer.remove(0, end + 1);
            if (parsed)
                frames << *parsed;
        }
    }

    QProcess process;
    QList<OJson> frames;

private:
    QByteArray m_buffer;
    qsizetype m_taken = 0;
};

} // namespace

class TestServiceDaemon : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    QString dir() const { return m_dir->path(); }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("the service runs as root; these tests need root");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv is missing");
        // Root in a container may lack some: the service, rightly, refuses to run without them.
        const quint64 effective = procStatus(QCoreApplication::applicationPid()).value("CapEff").toULongLong(nullptr, 16);
        const quint64 serviceCaps = (1u << 0) | (1u << 1) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 10) | (1u << 12) | (1u << 13);
        if ((effective & serviceCaps) != serviceCaps)
            QSKIP("root here lacks capabilities the service needs (chown, dac_override, kill, setgid, setuid, setpcap, net_*)");
        // The clients and the engine run as other users, from the build tree.
        QProcess probe;
        probe.start(QStandardPaths::findExecutable(QStringLiteral("setpriv")),
                    {QStringLiteral("--reuid=%1").arg(kEngineUid), QStringLiteral("--regid=%1").arg(kEngineUid),
                     QStringLiteral("--clear-groups"), QStringLiteral("--"), builtExecutable(QStringLiteral("service-client-relay"))});
        QVERIFY(probe.waitForFinished(10000));
        if (probe.exitCode() != 2)
            QSKIP("the build tree is out of other users' reach: the clients and the engine cannot run from it");
    }

    void init()
    {
        // Every user involved must reach the socket and the engine's folder.
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zelvo-service-XXXXXX"));
        QVERIFY(m_dir->isValid());
        QVERIFY(::chmod(QFile::encodeName(dir()).constData(), 0755) == 0);
    }

    void cleanup()
    {
        m_dir.reset();
    }

    // Start and stop from an unprivileged user: the engine runs as the engine user with the
    // tunnel's three capabilities and no others, in a private folder that goes with it. Another
    // user sees that the tunnel runs but cannot stop or switch it, nor read its traffic; the
    // owner can switch and stop it.
    void ownerRules()
    {
        Service service(dir());
        QVERIFY(service.start());
        QCOMPARE(unixMode(service.socket), 0666);

        Client owner(kOwnerUid, service.socket);
        owner.send(service::helloRequest());
        const auto hello = owner.waitFor([](const OJson &f) { return f.value("type", "") == "hello"; });
        QVERIFY(hello);
        QCOMPARE(hello->value("version", 0), 1);
        owner.send(service::startRequest(kConfig));
        const auto connected = owner.waitFor([](const OJson &f) { return isStatus(f, "connected"); });
        QVERIFY(connected);
        QCOMPARE(connected->value("owner", false), true);
        QVERIFY(connected->contains("stats"));

        QList<qint64> running = engines(dir());
        QCOMPARE(running.size(), 1);
        const qint64 engine = running.first();
        const auto status = procStatus(engine);
        QCOMPARE(status.value("Uid"), QByteArray("65534 65534 65534 65534"));
        const QByteArray gid = QByteArray::number(::getpwnam("nobody")->pw_gid);
        QCOMPARE(status.value("Gid"), gid + ' ' + gid + ' ' + gid + ' ' + gid);
        QCOMPARE(status.value("Groups"), QByteArray());
        for (const char *set : {"CapInh", "CapPrm", "CapEff", "CapAmb", "CapBnd"})
            QCOMPARE(status.value(set), QByteArray(kTunnelCaps));
        const QString workDir = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(engine)).symLinkTarget();
        QVERIFY2(workDir.startsWith(dir() + QStringLiteral("/engine-")), qPrintable(workDir));
        QCOMPARE(unixMode(workDir), 0700);
        QCOMPARE(QFileInfo(workDir).ownerId(), kEngineUid);

        Client other(kOtherUid, service.socket);
        other.send(service::statusRequest());
        const auto seen = other.waitFor([](const OJson &f) { return f.value("type", "") == "status"; });
        QVERIFY(seen);
        QCOMPARE(seen->value("state", ""), "connected");
        QCOMPARE(seen->value("owner", true), false);
        QVERIFY(!seen->contains("stats"));
        other.send(service::stopRequest());
        QVERIFY(other.waitFor([](const OJson &f) { return isError(f, service::kErrNotOwner); }));
        other.send(service::startRequest(kConfig));
        QVERIFY(other.waitFor([](const OJson &f) { return isError(f, service::kErrTunnelInUse); }));
        QVERIFY(processAlive(engine));
        QCOMPARE(engines(dir()), QList<qint64>{engine});

        // A switch to a configuration the service refuses leaves the tunnel as it was.
        OJson planted = kConfig;
        planted["log"]["output"] = "/etc/zelvo-planted.log";
        owner.send(service::startRequest(planted));
        const auto refused = owner.waitFor([](const OJson &f) { return isError(f, service::kErrConfigRefused); });
        QVERIFY(refused);
        QVERIFY2(refused->value("message", "").find("log.output") != std::string::npos, refused->dump().c_str());
        QVERIFY(!QFile::exists(QStringLiteral("/etc/zelvo-planted.log")));
        QVERIFY(processAlive(engine));

        // The owner's switch: a new engine, connected again.
        owner.send(service::startRequest(kConfig));
        QVERIFY(owner.waitFor([](const OJson &f) { return isStatus(f, "connecting"); }));
        QVERIFY(owner.waitFor([](const OJson &f) { return isStatus(f, "connected"); }));
        running = engines(dir());
        QCOMPARE(running.size(), 1);
        QVERIFY(running.first() != engine);
        QVERIFY(!processAlive(engine));
        QVERIFY(!QFileInfo::exists(workDir));

        owner.send(service::stopRequest());
        QVERIFY(owner.waitFor([](const OJson &f) { return isStatus(f, "disconnected"); }));
        QVERIFY(other.waitFor([](const OJson &f) { return isStatus(f, "disconnected"); }));
        QVERIFY(engines(dir()).isEmpty());
        QCOMPARE(QDir(dir()).entryList({QStringLiteral("engine-*")}, QDir::Dirs | QDir::Hidden), QStringList());

        // Once it is down, anyone may start one.
        other.send(service::startRequest(kConfig));
        const auto mine = other.waitFor([](const OJson &f) { return isStatus(f, "connected"); });
        QVERIFY(mine);
        QCOMPARE(mine->value("owner", false), true);
    }

    // No engine outlives the client that started it, nor the service; also not one that
    // ignores the request to stop.
    void noEngineLeftBehind_data()
    {
        QTest::addColumn<QStringList>("engineEnv");
        QTest::newRow("engine that stops when asked") << QStringList();
        QTest::newRow("engine that ignores SIGTERM") << QStringList{QStringLiteral("ZELVO_STANDIN_IGNORE_TERM=1")};
    }

    void noEngineLeftBehind()
    {
        QFETCH(QStringList, engineEnv);
        Service service(dir());
        QVERIFY(service.start(engineEnv));
        {
            Client owner(kOwnerUid, service.socket);
            owner.send(service::startRequest(kConfig));
            QVERIFY(owner.waitFor([](const OJson &f) { return isStatus(f, "connected"); }));
            const QList<qint64> running = engines(dir());
            QCOMPARE(running.size(), 1);
            ::kill(pid_t(owner.process.processId()), SIGKILL);
            // The relay runs under setpriv, which it replaced: the same process.
            QTRY_VERIFY_WITH_TIMEOUT(!processAlive(running.first()), 2000);
        }

        Client owner(kOwnerUid, service.socket);
        owner.send(service::startRequest(kConfig));
        QVERIFY(owner.waitFor([](const OJson &f) { return isStatus(f, "connected"); }));
        const QList<qint64> running = engines(dir());
        QCOMPARE(running.size(), 1);
        service.process.kill();
        QVERIFY(service.process.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(running.first()), 2000);
        // The client hears the service go.
        QTRY_COMPARE_WITH_TIMEOUT(owner.process.state(), QProcess::NotRunning, 5000);

        // A service started again takes over the stale socket and clears the folder the killed
        // one left, with the configuration in it.
        Service again(dir());
        QVERIFY(again.start(engineEnv));
        QTRY_COMPARE(QDir(dir()).entryList({QStringLiteral("engine-*")}, QDir::Dirs | QDir::Hidden), QStringList());
    }

    // How the engine fails reaches the owner as the desktop core reports it, and a tunnel that
    // ended leaves the service free for anyone.
    void engineFailures_data()
    {
        QTest::addColumn<QStringList>("engineEnv");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message"); // the start of it
        QTest::addColumn<bool>("holdPort");   // another program holds the engine's control port

        QTest::newRow("no engine") << QStringList{QStringLiteral("ZELVO_SINGBOX=/nonexistent/sing-box"), QStringLiteral("PATH=/usr/bin:/bin")}
                                   << "error" << "errSingboxNotFound" << false;
        QTest::newRow("engine exits at once, saying why")
            << QStringList{QStringLiteral("ZELVO_STANDIN_EXIT_LOG=FATAL[0000] decode config: unknown field \"bogus\"")}
            << "error" << "FATAL[0000] decode config: unknown field" << false;
        QTest::newRow("engine dies while connected") << QStringList{QStringLiteral("ZELVO_STANDIN_DIE_AFTER=2")}
                                                     << "disconnected" << QString() << false;
        QTest::newRow("control port held by another program")
            << QStringList() << "error" << "The engine's control port 127.0.0.1:19090 is in use" << true;
    }

    void engineFailures()
    {
        QFETCH(QStringList, engineEnv);
        QFETCH(QString, state);
        QFETCH(QString, message);
        QFETCH(bool, holdPort);
        QTcpServer holder;
        if (holdPort)
            QVERIFY(holder.listen(QHostAddress(QStringLiteral("127.0.0.1")), 19090));
        Service service(dir());
        QVERIFY(service.start(engineEnv));
        Client owner(kOwnerUid, service.socket);
        owner.send(service::startRequest(kConfig));
        const auto end = owner.waitFor([&](const OJson &f) { return isStatus(f, state.toUtf8().constData()); });
        QVERIFY(end);
        const auto text = end->value("message", OJson());
        if (message.isEmpty())
            QVERIFY(text.is_null());
        else
            QVERIFY2(text.is_string() && fromStd(text.get<std::string>()).startsWith(message), end->dump().c_str());
        QTRY_VERIFY_WITH_TIMEOUT(engines(dir()).isEmpty(), 3000);
        QCOMPARE(QDir(dir()).entryList({QStringLiteral("engine-*")}, QDir::Dirs | QDir::Hidden), QStringList());

        Client other(kOtherUid, service.socket);
        other.send(service::startRequest(kConfig));
        holder.close();
        QVERIFY(other.waitFor([](const OJson &f) { return isStatus(f, "connecting") && f.value("owner", false); }));
    }

    // The service's own checks before it listens.
    void startupChecks()
    {
        // Not as an unprivileged user.
        QProcess user;
        user.start(QStandardPaths::findExecutable(QStringLiteral("setpriv")),
                   {QStringLiteral("--reuid=%1").arg(kOwnerUid), QStringLiteral("--regid=%1").arg(kOwnerUid),
                    QStringLiteral("--clear-groups"), QStringLiteral("--"), builtExecutable(QStringLiteral("zelvonet-service")),
                    QStringLiteral("--socket"), dir() + QStringLiteral("/user.sock")});
        QVERIFY(user.waitForFinished(10000));
        QCOMPARE(user.exitCode(), 1);
        QVERIFY(user.readAllStandardError().contains("root"));
        QVERIFY(!QFileInfo::exists(dir() + QStringLiteral("/user.sock")));

        // Not without the capabilities it needs to run and end the engine (without the right to
        // signal other users, even the engine's parent-death signal would not reach it).
        QProcess reduced;
        reduced.start(QStandardPaths::findExecutable(QStringLiteral("setpriv")),
                      {QStringLiteral("--bounding-set=-all,+net_admin,+net_raw,+net_bind_service,+setuid,+setgid,+setpcap,+chown,+dac_override"),
                       QStringLiteral("--"), builtExecutable(QStringLiteral("zelvonet-service")),
                       QStringLiteral("--socket"), dir() + QStringLiteral("/reduced.sock"), QStringLiteral("--engine-user"), QStringLiteral("nobody")});
        QVERIFY(reduced.waitForFinished(10000));
        QCOMPARE(reduced.exitCode(), 1);
        QVERIFY(reduced.readAllStandardError().contains("CAP_KILL"));
        QVERIFY(!QFileInfo::exists(dir() + QStringLiteral("/reduced.sock")));

        // A file at the socket's place that is no socket is left alone.
        const QString regular = dir() + QStringLiteral("/service.sock");
        {
            QFile file(regular);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        Service blocked(dir());
        QVERIFY(!blocked.start());
        QCOMPARE(blocked.process.exitCode(), 1);
        QFile kept(regular);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep me"));
        kept.remove();

        // A second service on a socket another one answers on does not take it over.
        Service first(dir());
        QVERIFY(first.start());
        Service second(dir());
        second.start();
        QVERIFY(second.process.waitForFinished(10000));
        QCOMPARE(second.process.exitCode(), 1);
        Client client(kOwnerUid, first.socket);
        client.send(service::helloRequest());
        QVERIFY(client.waitFor([](const OJson &f) { return f.value("type", "") == "hello"; }));
    }

    // Hostile and careless clients each get an error or are dropped; the service stays up and
    // a running tunnel is unaffected.
    void hostileClients()
    {
        Service service(dir());
        QVERIFY(service.start());

        // Two users racing to start: one owns the tunnel, the other is told it is in use.
        Client a(kOwnerUid, service.socket);
        Client b(kOtherUid, service.socket);
        a.send(service::helloRequest());
        b.send(service::helloRequest());
        QVERIFY(a.waitFor([](const OJson &f) { return f.value("type", "") == "hello"; }));
        QVERIFY(b.waitFor([](const OJson &f) { return f.value("type", "") == "hello"; }));
        a.send(service::startRequest(kConfig));
        b.send(service::startRequest(kConfig));
        (void)QTest::qWaitFor([&] {
            a.read();
            b.read();
            const auto inUse = [](const Client &c) {
                return std::any_of(c.frames.begin(), c.frames.end(), [](const OJson &f) { return isError(f, service::kErrTunnelInUse); });
            };
            return inUse(a) || inUse(b);
        }, 10000);
        const auto refusedIn = [](const Client &c) {
            return std::count_if(c.frames.begin(), c.frames.end(), [](const OJson &f) { return isError(f, service::kErrTunnelInUse); });
        };
        QCOMPARE(refusedIn(a) + refusedIn(b), 1);
        Client &owner = refusedIn(a) == 0 ? a : b;
        const auto connected = owner.waitFor([](const OJson &f) { return isStatus(f, "connected") && f.value("owner", false); });
        QVERIFY(connected);
        const QList<qint64> running = engines(dir());
        QCOMPARE(running.size(), 1);

        struct Row {
            const char *name;
            QByteArray bytes;
        };
        const QByteArray deep = QByteArray(300, '[') + QByteArray(300, ']') + '\n';
        const QList<Row> rows = {
            {"garbage bytes", QByteArray("\x00\xff\xfe garbage \x01\n", 15)},
            {"not an object", "[1,2,3]\n"},
            {"invalid UTF-8 in a string", "{\"type\":\"st\xc3\x28tus\"}\n"},
            {"unknown type", "{\"type\":\"format-disk\"}\n"},
            {"start without a configuration", "{\"type\":\"start\",\"config\":\"/etc/passwd\"}\n"},
            {"nested too deep", deep},
            {"over the size cap", QByteArray(service::kMaxFrameBytes + 16, 'a')},
            {"truncated and stalled", "{\"type\":\"status\""},
            {"silent", QByteArray()},
        };
        QList<std::shared_ptr<QLocalSocket>> sockets;
        for (const Row &row : rows) {
            auto socket = std::make_shared<QLocalSocket>();
            socket->connectToServer(service.socket);
            QVERIFY2(socket->waitForConnected(5000), row.name);
            socket->write(row.bytes);
            sockets << socket;
        }
        QByteArrayList received(rows.size());
        QVERIFY(QTest::qWaitFor([&] {
            bool allClosed = true;
            for (qsizetype i = 0; i < rows.size(); ++i) {
                received[i] += sockets[i]->readAll();
                allClosed = allClosed && sockets[i]->state() == QLocalSocket::UnconnectedState;
            }
            return allClosed;
        }, 15000));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            received[i] += sockets[i]->readAll();
            // Root's connections also hear the tunnel's status; the refusal is among what came.
            const QByteArrayList lines = received[i].split('\n');
            const bool refused = std::any_of(lines.begin(), lines.end(), [](const QByteArray &line) {
                const auto frame = readJsonText(line).value;
                return frame && isError(*frame, service::kErrBadRequest);
            });
            QVERIFY2(refused, qPrintable(QString::fromLatin1(rows[i].name) + QStringLiteral(": ") + QString::fromUtf8(received[i].left(200))));
        }

        // A flood of connections: beyond the cap each is closed at once.
        QList<std::shared_ptr<QLocalSocket>> flood;
        for (int i = 0; i < 1000; ++i) {
            auto socket = std::make_shared<QLocalSocket>();
            socket->connectToServer(service.socket);
            flood << socket;
        }
        QTest::qWait(1000);
        const auto open = std::count_if(flood.begin(), flood.end(), [](const auto &s) { return s->state() == QLocalSocket::ConnectedState; });
        QVERIFY2(open <= service::kMaxConnections, qPrintable(QString::number(open)));
        QVERIFY(open > 0);
        flood.clear();

        // Through all of it: the service answers, the tunnel runs on, its owner heard nothing of it.
        Client after(kOtherUid, service.socket);
        after.send(service::statusRequest());
        const auto status = after.waitFor([](const OJson &f) { return f.value("type", "") == "status"; });
        QVERIFY(status);
        QCOMPARE(status->value("state", ""), "connected");
        QCOMPARE(engines(dir()), running);
        owner.read();
        for (const OJson &frame : owner.frames)
            QVERIFY2(frame.value("type", "") != "status" || frame.value("state", "") == "connecting" || frame.value("state", "") == "connected",
                     frame.dump().c_str());
        QCOMPARE(owner.process.state(), QProcess::Running);
        QCOMPARE(service.process.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestServiceDaemon)
#include "tst_ServiceDaemon.moc"
