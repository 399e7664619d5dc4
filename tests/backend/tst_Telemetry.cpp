/*
 * Checks the signed heartbeat body and the spacing of heartbeats, how announcements are parsed and
 * fetched, and when a FreeHandshake has its values. Network tests go through clientFor(), which
 * aims an ApiClient at a local server, so the server's request count shows what was really sent.
 * Telemetry gets its client, device ID, version and clock as callbacks; the spacing test moves
 * time by changing a local variable instead of waiting. Most cases are table rows that pair an
 * input with its expected outcome.
 */
#include "backend/Announcement.h"
#include "backend/Endpoint.h"
#include "backend/ApiClient.h"
#include "backend/Telemetry.h"
#include "fixtures/TestHelpers.h"
#include "fixtures/TestHttpServer.h"

#include <QMessageAuthenticationCode>
#include <QTest>

using namespace zelvo;
using namespace zelvo::test;
using Reply = TestHttpServer::Reply;

namespace {
QCoro::Task<QString> deviceId() { co_return QStringLiteral("feedfacefeedfacefeedfacefeedface"); }
QCoro::Task<std::optional<QString>> noToken() { co_return std::nullopt; }
// Offers no other origin after a failure, so a 503 in spacing() is answered by one server and
// counted once.
QCoro::Task<std::optional<QString>> noFailover(QString) { co_return std::nullopt; }

// Builds a client for one origin with a fixed device ID, no stored token and no failover.
// Connecting and receiving each get 3 s, well above the 200 ms delay used below.
std::shared_ptr<ApiClient> clientFor(const QString &origin)
{
    ApiClient::Callbacks cb;
    cb.deviceId = deviceId;
    cb.readToken = noToken;
    cb.advanceOnFailure = noFailover;
    BackendSettings s;
    EndpointPins *pins = new EndpointPins; // lives for the test process
    s.pins = pins;
    s.timeouts.apiConnect = s.timeouts.apiReceive = std::chrono::milliseconds(3000);
    return ApiClient::create(AppEnv::forOrigin(origin), cb, s);
}
} // namespace

class TestTelemetry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The body's members and its HMAC over "zelvo-hb-v1|" + device ID.
    void heartbeatBody()
    {
        const QByteArray key = QByteArray(32, '\x5a');
        // The key goes in as base64, while the expected HMAC is computed with the 32 raw bytes:
        // heartbeatBody() has to decode it first. Comparing the dumped text also fixes the order
        // of the members, not just their values.
        const OJson body = Telemetry::heartbeatBody(QStringLiteral("dev1"), QStringLiteral("0.1.0"), QStringLiteral("10.0.19045"),
                                                    QString::fromLatin1(key.toBase64()));
        const QByteArray expected = QMessageAuthenticationCode::hash("zelvo-hb-v1|dev1", key, QCryptographicHash::Sha256).toBase64();
        QCOMPARE(dumpJson(body), QStringLiteral("{\"deviceId\":\"dev1\",\"appVersion\":\"0.1.0\",\"platform\":\"windows\","
                                                "\"osVersion\":\"10.0.19045\",\"sig\":\"%1\"}").arg(QString::fromLatin1(expected)));
    }

    // Spacing by the injected clock: a second trigger 10 minutes later sends nothing, 31 minutes
    // later it sends; a failed heartbeat is retried at the next trigger.
    void spacing_data()
    {
        QTest::addColumn<bool>("firstFails");
        QTest::addColumn<int>("minutesLater");
        QTest::addColumn<int>("expectedSent");
        QTest::newRow("10 minutes after a success") << false << 10 << 1;
        QTest::newRow("31 minutes after a success") << false << 31 << 2;
        // A failure does not start the waiting period, so one minute is enough for a second
        // request.
        QTest::newRow("1 minute after a failure") << true << 1 << 2;
    }
    void spacing()
    {
        QFETCH(bool, firstFails);
        QFETCH(int, minutesLater);
        QFETCH(int, expectedSent);
        TestHttpServer server;
        QVERIFY(server.listen());
        int calls = 0;
        server.setHandler([&](const TestHttpServer::Request &) {
            // The counter goes up with every request, and only the first can get the 503, only in
            // the row that asks for it. Later requests succeed.
            return ++calls == 1 && firstFails ? Reply::json("{}", 503) : Reply::json("{}");
        });
        QDateTime now(QDate(2026, 1, 1), QTime(12, 0));
        auto client = clientFor(server.origin());
        // The clock callback captures "now" by reference, so the assignment further down moves the
        // time Telemetry sees. The client is captured the same way and must outlive this object.
        Telemetry telemetry(Telemetry::Deps{[&] { return client; }, deviceId, [] { return QStringLiteral("0.1.0"); },
                                            [] { return QStringLiteral("os"); }, [&] { return now; },
                                            QString::fromLatin1(QByteArray(32, 'k').toBase64())});
        await(telemetry.heartbeat());
        QCOMPARE(server.requestCount(), 1);
        // lastSent() is set by a success only; after the 503 it stays empty, which leaves the next
        // trigger free to send.
        QCOMPARE(telemetry.lastSent().has_value(), !firstFails);
        QVERIFY(!telemetry.sending());
        // 10 minutes add 600 s and the count stays 1; 31 minutes add 1860 s and it becomes 2.
        now = now.addSecs(60 * minutesLater);
        await(telemetry.heartbeat());
        QCOMPARE(server.requestCount(), expectedSent);
        const auto request = server.requests().first();
        QCOMPARE(request.path(), QByteArray("/api/telemetry/heartbeat"));
        QCOMPARE(parseJson(QString::fromUtf8(request.body))->value("deviceId", ""), "feedfacefeedfacefeedfacefeedface");
    }

    // A trigger while one heartbeat is in flight sends nothing more.
    void noSecondHeartbeatWhileSending()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        Reply slow = Reply::json("{}");
        // Keeps the first heartbeat open long enough for the second trigger to fall inside it.
        slow.delayMs = 200;
        server.setReply("/api/telemetry/heartbeat", slow);
        auto client = clientFor(server.origin());
        // Version, OS, clock and key are left empty; a heartbeat is still sent and recorded
        // without them.
        Telemetry telemetry(Telemetry::Deps{[&] { return client; }, deviceId, {}, {}, {}, {}});
        // A QCoro task starts running when it is called, not when it is awaited, so sending() is
        // already true on the next line. The task is kept and awaited last, because the second
        // call must return while this one is still open.
        auto first = telemetry.heartbeat();
        QVERIFY(telemetry.sending());
        await(telemetry.heartbeat());
        await(std::move(first));
        QCOMPARE(server.requestCount(), 1);
        QVERIFY(telemetry.lastSent());
    }

    void announcementValidity_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("hasButton");
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("empty id with a title") << QByteArray("{\"id\":\"\",\"title\":\"t\"}") << false << false << true;
        QTest::newRow("id and only a body") << QByteArray("{\"id\":\"a\",\"body\":\"b\"}") << true << false << true;
        // A label without a URL makes no button, and a button does not replace the missing title
        // or body.
        QTest::newRow("id without title or body") << QByteArray("{\"id\":\"a\",\"buttonLabel\":\"go\"}") << false << false << true;
        QTest::newRow("button needs label and url") << QByteArray("{\"id\":\"a\",\"title\":\"t\",\"buttonLabel\":\"go\",\"buttonUrl\":\"https://x\"}") << true << true << true;
        // Only a JSON boolean can turn dismissible off. The text "false" is ignored and the
        // default, true, stays; likewise the number 5 in the last row does not count as an id.
        QTest::newRow("dismissible as text") << QByteArray("{\"id\":\"a\",\"title\":\"t\",\"dismissible\":\"false\"}") << true << false << true;
        QTest::newRow("dismissible false") << QByteArray("{\"id\":\"a\",\"title\":\"t\",\"dismissible\":false}") << true << false << false;
        QTest::newRow("id a number") << QByteArray("{\"id\":5,\"title\":\"t\"}") << false << false << true;
    }
    void announcementValidity()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(bool, hasButton);
        QFETCH(bool, dismissible);
        // The parse result is dereferenced unchecked, so each row must hold well-formed JSON.
        const auto a = Announcement::fromJson(*parseJson(QString::fromUtf8(json)));
        QCOMPARE(a.isValid(), valid);
        QCOMPARE(a.hasButton(), hasButton);
        QCOMPARE(a.dismissible, dismissible);
    }

    void fetchToShow_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("shownId");
        QTest::newRow("valid") << QByteArray("{\"announcement\":{\"id\":\"n1\",\"title\":\"Hi\"}}") << "0.1.0" << "n1";
        QTest::newRow("invalid") << QByteArray("{\"announcement\":{\"id\":\"\",\"title\":\"Hi\"}}") << "0.1.0" << "";
        QTest::newRow("not an object") << QByteArray("\"text\"") << "0.1.0" << "";
        // An unknown version is not left out of the query: the server is expected to see v=0.0.0.
        QTest::newRow("no announcement, unknown version") << QByteArray("{}") << "" << "";
    }
    void fetchToShow()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, version);
        QFETCH(QString, shownId);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setReply("/api/announcement", Reply::json(body));
        auto api = std::make_shared<ZelvoApi>(clientFor(server.origin()), std::make_shared<FreeHandshake>(QString(), QString()));
        AnnouncementService service(api, [version] { return version; });
        const auto shown = await(service.fetchToShow());
        // An empty shownId stands for "nothing to show", so an absent announcement is mapped to an
        // empty string before comparing.
        QCOMPARE(shown ? shown->id : QString(), shownId);
        QCOMPARE(server.requests().first().query(),
                 "v=" + (version.isEmpty() ? QByteArray("0.0.0") : version.toLatin1()) + "&platform=windows");
    }

    void freeHandshakeHoldsItsPrimitives()
    {
        const QString value = QString::fromLatin1(QByteArray(32, 'v').toBase64());
        FreeHandshake withValues(value, value);
        QVERIFY(withValues.hasValues());
        QVERIFY(withValues.aead());
        QVERIFY(withValues.kdf());
        // One missing value is enough: the second is good here, yet hasValues() must be false.
        QVERIFY(!FreeHandshake(QString(), value).hasValues());
    }
};

QTEST_GUILESS_MAIN(TestTelemetry)
#include "tst_Telemetry.moc"
