// One app per user: a later start hands its link to the running one and ends; what the running
// one accepts on its socket; a socket left by a crashed instance.

#include "fixtures/TestHelpers.h"
#include "shell/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace zelvo;
using namespace zelvo::test;

namespace {

QByteArray framed(const QByteArray &body, std::optional<quint32> announced = {})
{
    QByteArray header(4, '\0');
    qToBigEndian<quint32>(announced.value_or(quint32(body.size())), header.data());
    return header + body;
}

const QString kLink = QStringLiteral("vless://11111111-2222-3333-4444-555555555555@a.example:443?security=none#A");

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QString m_dir;

    QString socketPath() const { return m_dir + QStringLiteral("/zelvonet.sock"); }

private Q_SLOTS:
    void init()
    {
        m_dir = freshDir(QStringLiteral("single-instance"));
        QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A real second start of the app hands its link (or nothing) to the running instance and
    // ends with success, without a window of its own.
    void secondStartHandsOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("with a link") << QStringList{kLink} << QStringList{kLink};
        QTest::newRow("without arguments") << QStringList{} << QStringList{};
    }
    void secondStartHandsOver()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, links);
        // The app's own socket, in this test's private runtime directory.
        const EnvGuard env{{"XDG_RUNTIME_DIR", QFile::encodeName(m_dir)}};
        QCOMPARE(SingleInstance::defaultServerName(), socketPath());
        SingleInstance running(SingleInstance::defaultServerName());
        QCOMPARE(running.start(QString()), SingleInstance::Role::primary);
        QSignalSpy received(&running, &SingleInstance::linkReceived);
        QSignalSpy activated(&running, &SingleInstance::activationRequested);

        QProcess second;
        QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
        pe.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir);
        second.setProcessEnvironment(pe);
        second.start(builtExecutable(QStringLiteral("zelvonet")), arguments);
        QVERIFY(second.waitForStarted());
        QVERIFY(activated.wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QStringList got;
        for (const QList<QVariant> &args : std::as_const(received))
            got << args.first().toString();
        QCOMPARE(got, links);
        QCOMPARE(activated.size(), 1);
    }

    // The client side delivers and waits for the answer; with nobody there, or nobody answering,
    // it says so within its time-out.
    void delivery()
    {
        SingleInstance::Options fast;
        fast.clientTimeoutMs = 500;
        SingleInstance client(socketPath(), fast);
        QCOMPARE(client.send(kLink), SingleInstance::Delivery::noInstance);

        SingleInstance running(socketPath());
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::linkReceived);
        std::atomic<int> result{-1};
        std::thread other([&] { result = int(client.send(kLink)); });
        QTRY_VERIFY(result != -1);
        other.join();
        QCOMPARE(SingleInstance::Delivery(result.load()), SingleInstance::Delivery::delivered);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toString(), kLink);

        // A socket that takes the connection but never answers.
        QLocalServer mute;
        const QString mutePath = m_dir + QStringLiteral("/mute.sock");
        QVERIFY(mute.listen(mutePath));
        SingleInstance toMute(mutePath, fast);
        result = -1;
        std::thread third([&] { result = int(toMute.send(kLink)); });
        QTRY_VERIFY_WITH_TIMEOUT(result != -1, 5000);
        third.join();
        QCOMPARE(SingleInstance::Delivery(result.load()), SingleInstance::Delivery::unanswered);
    }

    // What the running instance takes from a connection, written in pieces as a slow client
    // would; the event loop keeps running meanwhile (this test runs on it).
    void messages_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<int>("activations");
        QTest::addColumn<QString>("logged");

        const QByteArray link = kLink.toUtf8();
        const QByteArray whole = framed(link);
        QTest::newRow("link in one piece") << QList<QByteArray>{whole} << QStringList{kLink} << 1 << QString();
        QTest::newRow("link byte by byte in the header")
            << QList<QByteArray>{whole.left(1), whole.mid(1, 2), whole.mid(3, 10), whole.mid(13)} << QStringList{kLink} << 1
            << QString();
        QTest::newRow("empty: only the window") << QList<QByteArray>{framed({})} << QStringList{} << 1 << QString();
        const QByteArray limit(SingleInstance::kMaxMessageBytes, 'x');
        QTest::newRow("exactly 1 MiB") << QList<QByteArray>{framed(limit)} << QStringList{QString::fromLatin1(limit)} << 1
                                       << QString();
        QTest::newRow("announced over 1 MiB")
            << QList<QByteArray>{framed(QByteArray(64, 'x'), quint32(SingleInstance::kMaxMessageBytes + 1))} << QStringList{}
            << 0 << QStringLiteral("over 1 MiB refused");
        QTest::newRow("announced 4 GiB") << QList<QByteArray>{framed({}, 0xFFFFFFFFu)} << QStringList{} << 0
                                         << QStringLiteral("over 1 MiB refused");
        QTest::newRow("not UTF-8") << QList<QByteArray>{framed("vless://\xff\xfe")} << QStringList{} << 0
                                   << QStringLiteral("not UTF-8");
        QTest::newRow("stops halfway") << QList<QByteArray>{whole.left(whole.size() / 2)} << QStringList{} << 0
                                       << QStringLiteral("not completed in time");
    }
    void messages()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QStringList, links);
        QFETCH(int, activations);
        QFETCH(QString, logged);

        SingleInstance::Options options;
        options.connectionTimeoutMs = 300;
        SingleInstance running(socketPath(), options);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::linkReceived);
        QSignalSpy activated(&running, &SingleInstance::activationRequested);
        LogCapture log;

        QLocalSocket client;
        client.connectToServer(socketPath());
        QVERIFY(client.waitForConnected(1000));
        for (const QByteArray &piece : std::as_const(pieces)) {
            client.write(piece);
            QTest::qWait(20); // the pieces arrive apart, as from a slow sender
        }
        // Every connection ends: answered and closed, or refused and closed.
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 5000);
        QStringList got;
        for (const QList<QVariant> &args : std::as_const(received))
            got << args.first().toString();
        QCOMPARE(got, links);
        QCOMPARE(activated.size(), activations);
        QCOMPARE(client.readAll(), activations ? QByteArray(1, '\x01') : QByteArray());
        const QStringList lines = log.linesStartingWith(QStringLiteral("[shell] instance message"));
        if (logged.isEmpty()) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains(logged), qPrintable(lines.first()));
            QVERIFY(!lines.first().contains(QStringLiteral("vless"))); // never the link itself
        }
    }

    // Connections held open by another local process (idle, or stalled halfway through a
    // message) never keep a later start out: the newcomer is taken and the oldest unfinished
    // connections are closed once there are too many of them, or too many bytes held.
    void heldConnections_data()
    {
        QTest::addColumn<int>("maxConnections"); // 0: the app's own bound
        QTest::addColumn<qint64>("maxBufferedBytes"); // 0: the app's own bound
        QTest::addColumn<int>("held");
        QTest::addColumn<QByteArray>("eachSends");
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<int>("closed"); // how many of the held ones, oldest first

        const QByteArray link = kLink.toUtf8();
        QTest::newRow("idle, more than eight") << 0 << qint64(0) << 12 << QByteArray() << link << 0;
        QTest::newRow("idle, beyond the bound on connections") << 16 << qint64(0) << 40 << QByteArray() << link << 25;
        // 20 x 64 KiB is over 1 MiB: four go at once; the full-size link then needs all the room.
        QTest::newRow("stalled halfway, beyond the bound on bytes")
            << 0 << SingleInstance::kMaxMessageBytes << 20
            << framed(QByteArray(64 * 1024, 'x'), quint32(SingleInstance::kMaxMessageBytes))
            << QByteArray(SingleInstance::kMaxMessageBytes, 'y') << 20;
    }
    void heldConnections()
    {
        QFETCH(int, maxConnections);
        QFETCH(qint64, maxBufferedBytes);
        QFETCH(int, held);
        QFETCH(QByteArray, eachSends);
        QFETCH(QByteArray, link);
        QFETCH(int, closed);

        SingleInstance::Options options;
        options.connectionTimeoutMs = 60000; // nothing is cut off for being slow here
        if (maxConnections)
            options.maxConnections = maxConnections;
        if (maxBufferedBytes)
            options.maxBufferedBytes = maxBufferedBytes;
        SingleInstance running(socketPath(), options);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::linkReceived);

        std::vector<std::unique_ptr<QLocalSocket>> holders;
        for (int i = 0; i < held; ++i) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(socketPath());
            QVERIFY(socket->waitForConnected(1000));
            socket->write(eachSends);
            holders.push_back(std::move(socket));
        }
        const auto stillOpen = [&holders] {
            QList<bool> open;
            for (const auto &socket : holders)
                open.append(socket->state() == QLocalSocket::ConnectedState);
            return open;
        };
        // Everything the holders wrote has reached the running instance.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(holders.cbegin(), holders.cend(),
                                             [](const auto &s) { return s->bytesToWrite() == 0; }),
                                 10000);
        QTest::qWait(100);

        SingleInstance::Options fast;
        fast.clientTimeoutMs = 5000;
        SingleInstance client(socketPath(), fast);
        std::atomic<int> result{-1};
        std::thread other([&] { result = int(client.send(QString::fromUtf8(link))); });
        QTRY_VERIFY_WITH_TIMEOUT(result != -1, 10000);
        other.join();
        QCOMPARE(SingleInstance::Delivery(result.load()), SingleInstance::Delivery::delivered);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toString().toUtf8(), link);

        QList<bool> expected;
        for (int i = 0; i < held; ++i)
            expected.append(i >= closed);
        QTRY_COMPARE_WITH_TIMEOUT(stillOpen(), expected, 5000);
    }

#ifdef Q_OS_UNIX
    // A later start whose link the running instance does not take imports nothing itself, says
    // so and gives the link back: on the terminal it was started from, else in a message box
    // (this one waits there until it is closed), never in output nobody reads.
    void failedHandOver_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("message");
        const QString noAnswer = QStringLiteral("another Zelvonet is running but does not answer");
        QTest::newRow("terminal, link") << true << kLink << noAnswer + QStringLiteral("; the link was not imported");
        QTest::newRow("terminal, no link") << true << QString() << noAnswer;
        QTest::newRow("desktop, link") << false << kLink << noAnswer + QStringLiteral("; the link was not imported");
    }
    void failedHandOver()
    {
        QFETCH(bool, terminal);
        QFETCH(QString, link);
        QFETCH(QString, message);
        const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
        if (terminal && script.isEmpty())
            QSKIP("no script(1) to give the start a terminal");

        // Takes connections and never answers.
        QLocalServer mute;
        QVERIFY(mute.listen(socketPath()));
        const QString data = m_dir + QStringLiteral("/data");
        QProcess second;
        QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
        pe.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir);
        pe.insert(QStringLiteral("XDG_DATA_HOME"), data);
        pe.insert(QStringLiteral("ZELVO_APP"), builtExecutable(QStringLiteral("zelvonet")));
        pe.insert(QStringLiteral("ZELVO_LINK"), link);
        second.setProcessEnvironment(pe);
        if (terminal) {
            // script(1) runs the start on a terminal of its own and passes on what it prints.
            second.start(script, {QStringLiteral("-qec"),
                                  link.isEmpty() ? QStringLiteral("\"$ZELVO_APP\"")
                                                 : QStringLiteral("\"$ZELVO_APP\" \"$ZELVO_LINK\""),
                                  QStringLiteral("/dev/null")});
        } else {
            second.start(builtExecutable(QStringLiteral("zelvonet")), QStringList{link});
        }
        QVERIFY(second.waitForStarted());
        QByteArray out, err;
        QTRY_VERIFY_WITH_TIMEOUT((out += second.readAllStandardOutput(), err += second.readAllStandardError(),
                                  (out + err).contains(message.toUtf8())),
                                 60000);
        if (terminal) {
            QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
            out += second.readAllStandardOutput();
            QCOMPARE(second.exitCode(), 1);
            const QStringList lines = QString::fromUtf8(out).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
            QCOMPARE(lines.contains(kLink), !link.isEmpty());
        } else {
            // The box holds the process; the link is in it, not in the output.
            QTest::qWait(500);
            QCOMPARE(second.state(), QProcess::Running);
            second.kill();
            QVERIFY(second.waitForFinished(10000));
            out += second.readAllStandardOutput();
            err += second.readAllStandardError();
            QVERIFY(!(out + err).contains("vless://"));
        }
        // Nothing was imported by the later start itself.
        QVERIFY(!QFileInfo::exists(data));
    }

    // A socket file left by an instance that crashed does not keep the next start from running.
    void staleSocketIsReplaced()
    {
        const QByteArray path = QFile::encodeName(socketPath());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
        ::close(fd); // the file stays; nobody listens on it
        QVERIFY(QFile::exists(socketPath()));

        SingleInstance next(socketPath());
        QCOMPARE(next.start(kLink), SingleInstance::Role::primary);
        QVERIFY(next.isListening());
        // Only this user may connect.
        QCOMPARE(unixMode(socketPath()) & 077, 0);
    }

    // Without a private runtime directory for the socket, the app runs on without one.
    void noPrivatePlace()
    {
        SingleInstance nowhere{QString()};
        QCOMPARE(nowhere.start(kLink), SingleInstance::Role::alone);
    }
#endif
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
