// Direct measurements: the WebSocket upgrade handshake against scripted local servers, a TLS
// server with a certificate from a CA made here, and v2ray as a real WebSocket server; the TCP
// ping; the worker scheme of direct batches.

#include "HandshakeServer.h"
#include "fixtures/TestCa.h"
#include "fixtures/TestHelpers.h"
#include "fixtures/TestHttpServer.h"
#include "latency/RealPing.h"
#include "latency/Tcping.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

namespace {

// Used both in the links and in the client list of the v2ray configuration, so the links name a
// user that server knows.
const QString kUuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");

// The order of the `arg` calls matters: the query goes in last because it holds text such as
// `%2F`. Inserted before the port, that `%2` would be taken for a place marker and replaced by the
// port number.
QString wsLink(quint16 port, const QString &query = QStringLiteral("type=ws&path=%2Fzws&host=cdn.test"))
{
    return QStringLiteral("vless://%1@127.0.0.1:%2?encryption=none&security=none&%3#ws").arg(kUuid).arg(port).arg(query);
}

// Sets only what a plain handshake needs; host, sni, path and tls keep their defaults, and a test
// that is about one of them sets it on the returned copy.
ProxyProfile wsProfile(quint16 port)
{
    ProxyProfile p;
    p.type = ProxyType::vless;
    p.server = QStringLiteral("127.0.0.1");
    p.port = port;
    p.network = QStringLiteral("ws");
    return p;
}

// Port 0 lets the system choose. The listener closes on return, so the number serves two ends: a
// port for a server started next, and a port where a connect is refused.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// `wsAnswer` has to stay above the longest scripted delay, 80 ms in `cancellation()`, or good
// answers would time out; it is short because the silent row has to wait it out.
RealPing::Options shortLimits()
{
    RealPing::Options o;
    o.wsConnect = 2s;
    o.wsTls = 2s;
    o.wsAnswer = 400ms;
    o.tcpConnect = 2s;
    return o;
}

} // namespace

// Each `_data` slot fills the rows that Qt Test feeds, one by one, to the slot of the same name.
// Tests start their own servers on loopback with ports chosen by the system, so rows share no
// server state; only the certificate authority is kept across them.
class TestRealPing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handshakeAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("closeAtOnce");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("error"); // "" when a delay is expected

        QTest::newRow("101 after 40 ms gives a delay")
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n") << 40 << false << false << QString();
        // The status code decides, not the version in front of it; this answer also has no
        // `Upgrade` header and still counts.
        QTest::newRow("101 of another HTTP version gives a delay")
            << QByteArray("HTTP/1.0 101 Switching Protocols\r\n\r\n") << 0 << false << false << QString();
        QTest::newRow("403: the whole status line is the error")
            << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n") << 0 << false << false
            << QStringLiteral("HTTP/1.1 403 Forbidden");
        // The status line with its line break is 26 bytes, the filler name 10 and the filler 580,
        // so 616 bytes arrive and the end of the headers never does. The verdict has to come from
        // the status line already received.
        QTest::newRow("600 bytes without a blank line are decided after 512")
            << QByteArray("HTTP/1.1 400 Bad Request\r\nX-Filler: " + QByteArray(580, 'x')) << 0 << false << false
            << QStringLiteral("HTTP/1.1 400 Bad Request");
        // The blank line is there but the first line is empty, so there is no status text to pass
        // on and a fixed message takes its place.
        QTest::newRow("an answer without a status line is a rejection")
            << QByteArray("\r\n\r\n") << 0 << false << false << QStringLiteral("handshake rejected");
        QTest::newRow("closed before answering") << QByteArray() << 0 << true << false
                                                 << QStringLiteral("connection closed (EOF)");
        QTest::newRow("never answering") << QByteArray() << 0 << false << true << QStringLiteral("i/o timeout");
    }

    void handshakeAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, delayMs);
        QFETCH(bool, closeAtOnce);
        QFETCH(bool, silent);
        QFETCH(QString, error);

        HandshakeServer server;
        QVERIFY(server.listen());
        // The initializer follows the order of the script's fields: answer, delay in ms, close at
        // once, stay silent.
        server.setScript({answer, delayMs, closeAtOnce, silent});
        const RealPing ping(nullptr, shortLimits());
        const PingResult result = await(ping.wsHandshake(wsProfile(server.port())));
        if (error.isEmpty()) {
            QVERIFY2(result.delay, qPrintable(result.error.value_or(QString())));
            QVERIFY(!result.error);
            // The server's wait has to be part of the measured time: with a 40 ms script, a delay
            // from 40 to 1039 passes. The upper bound is loose to allow for a slow machine.
            QVERIFY(*result.delay >= delayMs);
            QVERIFY(*result.delay < delayMs + 1000);
        } else {
            QVERIFY(!result.delay);
            QCOMPARE(result.error, error);
        }
        // Holds for the failing rows too: the request does reach a server that closes or stays
        // silent, and a failure is not tried again.
        QCOMPARE(server.requests().size(), 1);
    }

    // The request is exactly the upgrade request; Host and path fall back in their order.
    void handshakeRequestText_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("sni");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expectedHost");
        QTest::addColumn<QString>("expectedPath");

        // The sni is set as well, which shows that host wins over it; the query part of the path
        // has to arrive unchanged.
        QTest::newRow("host header from host") << "cdn.test" << "sni.test" << "/zws?ed=2048" << "cdn.test" << "/zws?ed=2048";
        QTest::newRow("empty host: from sni") << "" << "sni.test" << "/a" << "sni.test" << "/a";
        QTest::newRow("neither: the server, path /") << "" << "" << "" << "127.0.0.1" << "/";
    }

    void handshakeRequestText()
    {
        QFETCH(QString, host);
        QFETCH(QString, sni);
        QFETCH(QString, path);
        QFETCH(QString, expectedHost);
        QFETCH(QString, expectedPath);

        HandshakeServer server;
        QVERIFY(server.listen());
        ProxyProfile profile = wsProfile(server.port());
        profile.host = host;
        profile.sni = sni;
        profile.path = path;
        const RealPing ping(nullptr, shortLimits());
        // Two handshakes with the same profile, so that their keys can be compared below.
        QVERIFY(await(ping.wsHandshake(profile)).delay);
        QVERIFY(await(ping.wsHandshake(profile)).delay);

        QCOMPARE(server.requests().size(), 2);
        // Anchored at both ends, so an extra header, a missing one or another order fails the
        // match, as does anything after the closing blank line.
        const QRegularExpression shape(QStringLiteral(
            "^GET (\\S+) HTTP/1\\.1\\r\\nHost: ([^\\r]*)\\r\\nUpgrade: websocket\\r\\nConnection: Upgrade\\r\\n"
            "Sec-WebSocket-Key: ([A-Za-z0-9+/=]+)\\r\\nSec-WebSocket-Version: 13\\r\\n\\r\\n$"));
        QStringList keys;
        for (const QByteArray &request : server.requests()) {
            const auto m = shape.match(QString::fromUtf8(request));
            QVERIFY2(m.hasMatch(), request.constData());
            QCOMPARE(m.captured(1), expectedPath);
            QCOMPARE(m.captured(2), expectedHost);
            // The WebSocket protocol asks for a key of 16 random bytes, sent as base64.
            QCOMPARE(QByteArray::fromBase64(m.captured(3).toLatin1()).size(), 16);
            keys << m.captured(3);
        }
        // A key is made for each handshake, not once per profile or per `RealPing`.
        QVERIFY(keys[0] != keys[1]);
    }

    void tlsHandshake_data()
    {
        QTest::addColumn<QString>("sni");
        QTest::addColumn<std::optional<QString>>("host");
        QTest::addColumn<bool>("allowInsecure");
        QTest::addColumn<bool>("trustCa");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("verified name") << "ws.test" << std::optional<QString>() << false << true << "ws.test" << true;
        QTest::newRow("name from host when sni is empty") << "" << std::optional<QString>(QStringLiteral("ws.test")) << false
                                                          << true << "ws.test" << true;
        QTest::newRow("wrong name refused") << "wrong.test" << std::optional<QString>() << false << true << "wrong.test" << false;
        // `trustCa` is false here, so the name matches but the issuer is not among the accepted
        // authorities; the row separates that check from the name check.
        QTest::newRow("unknown authority refused") << "ws.test" << std::optional<QString>() << false << false << "ws.test" << false;
        QTest::newRow("allowInsecure accepts a wrong name") << "wrong.test" << std::optional<QString>() << true << true
                                                            << "wrong.test" << true;
        QTest::newRow("allowInsecure accepts an unknown authority") << "ws.test" << std::optional<QString>() << true
                                                                    << false << "ws.test" << true;
    }

    void tlsHandshake()
    {
        QFETCH(QString, sni);
        QFETCH(std::optional<QString>, host);
        QFETCH(bool, allowInsecure);
        QFETCH(bool, trustCa);
        QFETCH(QString, sentName);
        QFETCH(bool, accepted);

        // The certificate names `ws.test` alone, which is what makes `wrong.test` a mismatch in
        // the rows that use it.
        const TestCa::Leaf leaf = m_ca.issue({QStringLiteral("ws.test")});
        TestHttpServer server;
        QVERIFY(server.listenTls(leaf.certificate, leaf.key));
        // Answers 101 only if the upgrade header came through the TLS connection; a plain request
        // gets 400, and the accepted rows would fail.
        server.setHandler([](const TestHttpServer::Request &r) {
            return r.header("upgrade") == "websocket" ? TestHttpServer::Reply{101, {}, {}, 0, false}
                                                      : TestHttpServer::Reply{400, {}, {}, 0, false};
        });

        RealPing::Options options = shortLimits();
        if (trustCa)
            options.caCertificates = {m_ca.certificate()};
        ProxyProfile profile = wsProfile(server.port());
        profile.tls = true;
        profile.sni = sni;
        profile.host = host;
        profile.allowInsecure = allowInsecure;
        const PingResult result = await(RealPing(nullptr, options).wsHandshake(profile));

        // Checked for refused rows as well: the client sends the server name in its first TLS
        // message, before it has seen a certificate to reject.
        QCOMPARE(server.tlsServerNames().value(0), sentName);
        if (accepted) {
            QVERIFY2(result.delay, qPrintable(result.error.value_or(QString())));
            QCOMPARE(server.requestCount(), 1);
            // With no host the expected header is the sni, `ws.test` in the first row. In the
            // second row sni is empty and host is `ws.test`, so host is expected.
            QCOMPARE(server.requests().first().header("host"), host.value_or(sni).isEmpty() ? sni.toUtf8() : host.value_or(sni).toUtf8());
        } else {
            QVERIFY(!result.delay);
            QVERIFY2(result.error->contains(QLatin1String("certificate"), Qt::CaseInsensitive), qPrintable(*result.error));
            // A refused certificate ends the attempt before any HTTP request is sent.
            QCOMPARE(server.requestCount(), 0);
        }
    }

    // v2ray as a real WebSocket server on loopback.
    void realWebSocketServer()
    {
        const QString v2ray = QStandardPaths::findExecutable(QStringLiteral("v2ray"));
        if (v2ray.isEmpty())
            QSKIP("v2ray is not installed (scripts/setup installs it)");
        const quint16 port = freePort();
        QTemporaryDir dir;
        QFile config(dir.filePath(QStringLiteral("v2ray.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral(
            "{\"log\": {\"loglevel\": \"warning\"},"
            " \"inbounds\": [{\"listen\": \"127.0.0.1\", \"port\": %1, \"protocol\": \"vless\","
            "   \"settings\": {\"clients\": [{\"id\": \"%2\"}], \"decryption\": \"none\"},"
            "   \"streamSettings\": {\"network\": \"ws\", \"wsSettings\": {\"path\": \"/zws\"}}}],"
            " \"outbounds\": [{\"protocol\": \"blackhole\"}]}").arg(port).arg(kUuid).toUtf8());
        // Closing writes out the buffered text, so v2ray finds the whole configuration when it
        // starts.
        config.close();
        QProcess process;
        // Puts the error output into what `readAll()` returns, so a failed check below can show
        // what v2ray said.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(v2ray, {QStringLiteral("-config"), config.fileName()});
        QVERIFY(process.waitForStarted());
        // A failing `QVERIFY` returns from the function, so the process is stopped by a guard and
        // not by a last statement. The guard is declared after `process` and therefore runs before
        // it is destroyed.
        auto cleanup = qScopeGuard([&] {
            process.kill();
            process.waitForFinished();
        });
        // A started process is not yet a listening one; the TCP ping is repeated until the port
        // accepts, for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(await(Tcping::ping(QStringLiteral("127.0.0.1"), port)).has_value(), 10000);

        const RealPing ping(nullptr, shortLimits());
        const PingResult upgraded = await(ping.pingConfigResult(wsLink(port)));
        QVERIFY2(upgraded.delay, qPrintable(upgraded.error.value_or(QString()) + process.readAll()));
        // The server is configured for `/zws` only, so `/other` must be turned down with a status
        // in the 4xx range; which one is left open.
        const PingResult wrongPath = await(ping.pingConfigResult(wsLink(port, QStringLiteral("type=ws&path=%2Fother"))));
        QVERIFY(!wrongPath.delay);
        QVERIFY2(wrongPath.error->startsWith(QLatin1String("HTTP/1.1 4")), qPrintable(*wrongPath.error));
    }

    void tcpPing()
    {
        QTcpServer open;
        QVERIFY(open.listen(QHostAddress::LocalHost, 0));
        // Nothing here accepts the connection; a completed TCP connect to the listening port is
        // enough for a delay.
        const PingResult reached = await(Tcping::pingResult(QStringLiteral("127.0.0.1"), open.serverPort()));
        QVERIFY(reached.delay);
        QVERIFY(!reached.error);

        const quint16 closedPort = freePort();
        const PingResult refused = await(Tcping::pingResult(QStringLiteral("127.0.0.1"), closedPort));
        QVERIFY(!refused.delay);
        QVERIFY2(refused.error->contains(QLatin1String("refused"), Qt::CaseInsensitive), qPrintable(*refused.error));
        // 70000 is above the largest port, 65535. Cut to 16 bits it would become 4464, a valid
        // port, so it must give no delay.
        QCOMPARE(await(Tcping::pingResult(QStringLiteral("127.0.0.1"), 70000)).delay, std::nullopt);
    }

    void pingConfigRoutes_data()
    {
        QTest::addColumn<QString>("text"); // PORT: the port of the server the row expects reached
        QTest::addColumn<bool>("handshake"); // the handshake server, else a plain TCP listener
        QTest::addColumn<QString>("error");

        // The uuid is filled in before the rows append their own part, so the `%2F` in their paths
        // is never seen by `arg`.
        const QString ws = QStringLiteral("vless://%1@127.0.0.1:PORT?encryption=none&security=none&").arg(kUuid);
        QTest::newRow("ws transport: handshake") << ws + QStringLiteral("type=ws&path=%2Fzws#a") << true << QString();
        QTest::newRow("httpupgrade transport: handshake") << ws + QStringLiteral("type=httpupgrade&path=%2Fup#b") << true
                                                          << QString();
        QTest::newRow("tcp transport: TCP connect") << QStringLiteral("trojan://secret@127.0.0.1:PORT?security=none#t")
                                                    << false << QString();
        QTest::newRow("text that does not parse") << QStringLiteral("not a config") << false << QStringLiteral("invalid config");
        QTest::newRow("port zero") << QStringLiteral("trojan://secret@127.0.0.1:0?security=none#t") << false
                                   << QStringLiteral("invalid config");
    }

    void pingConfigRoutes()
    {
        QFETCH(QString, text);
        QFETCH(bool, handshake);
        QFETCH(QString, error);

        HandshakeServer server;
        QVERIFY(server.listen());
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        // Both servers run for every row, but the text points at the expected one. Rows without
        // the placeholder stay as they are.
        text.replace(QStringLiteral("PORT"), QString::number(handshake ? server.port() : listener.serverPort()));

        const RealPing ping(nullptr, shortLimits());
        const PingResult result = await(ping.pingConfigResult(text));
        if (error.isEmpty()) {
            QVERIFY2(result.delay, qPrintable(result.error.value_or(QString())));
            // Zero requests in the TCP row shows that the handshake server was left alone. This
            // has to come before the second measurement at the end, which would add a request.
            QCOMPARE(server.requests().size(), handshake ? 1 : 0);
        } else {
            QCOMPARE(result, PingResult::failed(error));
            QCOMPARE(await(Tcping::pingConfig(text)), std::nullopt);
        }
        // The short form measures again and must agree with the detailed one on whether there is a
        // delay; the two times may differ.
        QCOMPARE(await(ping.pingConfig(text)).has_value(), result.delay.has_value());
    }

    // At most ten measurements of a batch are in flight; fewer texts, fewer workers.
    void workerCounts_data()
    {
        QTest::addColumn<int>("texts");
        QTest::addColumn<int>("peak");
        QTest::newRow("3 texts, 3 workers") << 3 << 3;
        QTest::newRow("50 texts, 10 workers") << 50 << 10;
    }

    void workerCounts()
    {
        QFETCH(int, texts);
        QFETCH(int, peak);

        HandshakeServer server;
        QVERIFY(server.listen());
        // The 60 ms wait keeps handshakes open long enough to overlap; with instant answers the
        // peak could stay below the number of workers.
        server.setScript({"HTTP/1.1 101 Switching Protocols\r\n\r\n", 60, false, false});
        QStringList list;
        for (int i = 0; i < texts; ++i)
            list << wsLink(server.port());

        QList<int> reported;
        const RealPing ping(nullptr, shortLimits());
        // A failed `QVERIFY` in here leaves only the callback, but that index is then missing from
        // `reported` and the size check below fails too.
        const auto results = await(ping.pingBatch(list, [&](int i, std::optional<int> latency) {
            QVERIFY(latency);
            reported << i;
        }));
        QCOMPARE(server.peakWaiting(), peak);
        QCOMPARE(ping.workerCount(texts), peak);
        QCOMPARE(results.size(), texts);
        QVERIFY(std::all_of(results.begin(), results.end(), [](const auto &r) { return r && *r >= 60; }));
        // Measurements may finish in any order, so the indices are sorted before the last one is
        // compared.
        std::sort(reported.begin(), reported.end());
        QCOMPARE(reported.size(), texts);
        QCOMPARE(reported.last(), texts - 1);
    }

    // Once cancelled, no new measurement starts; the ones already running still report.
    void cancellation()
    {
        HandshakeServer server;
        QVERIFY(server.listen());
        // The 80 ms wait lets all ten workers send their first request before any answer can set
        // `cancel`.
        server.setScript({"HTTP/1.1 101 Switching Protocols\r\n\r\n", 80, false, false});
        QStringList list;
        for (int i = 0; i < 30; ++i)
            list << wsLink(server.port());

        bool cancel = false;
        QList<int> reported;
        const RealPing ping(nullptr, shortLimits());
        const auto results = await(ping.handshakeBatch(
            list,
            [&](int i, std::optional<int> latency) {
                QVERIFY(latency);
                reported << i;
                // The first report stops the batch: 0 to 9 are already waiting for their answers
                // and still report, while 10 to 29 find the flag set and never start.
                cancel = true;
            },
            [&] { return cancel; }));
        std::sort(reported.begin(), reported.end());
        QCOMPARE(reported, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(server.requests().size(), 10);
        // The result list keeps a place for every text; those never started stay empty, so
        // positions still match the input.
        for (int i = 0; i < 30; ++i)
            QCOMPARE(results[i].has_value(), i < 10);
    }

    // With no texts there is nothing to finish the batch, yet both calls have to complete with an
    // empty list and not hang.
    void emptyBatch()
    {
        const RealPing ping(nullptr, shortLimits());
        QVERIFY(await(ping.pingBatch({})).isEmpty());
        QVERIFY(await(ping.handshakeBatch({})).isEmpty());
    }

private:
    // One authority for all TLS rows: it signs the leaf certificates, and the rows with `trustCa`
    // hand its certificate to the client.
    TestCa m_ca;
};

// Sockets, timers and processes need an event loop but no windows, so a core application is
// enough. The include below it is needed because the `Q_OBJECT` class is declared in a source
// file.
QTEST_GUILESS_MAIN(TestRealPing)
#include "tst_RealPing.moc"
