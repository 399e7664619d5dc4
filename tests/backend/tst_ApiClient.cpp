/*
 * Runs ApiClient against local HTTP servers and checks both what the caller gets and what the
 * client reports about each origin. In most tests a ManagerLog stands in for the endpoint manager:
 * the callbacks write successes and failures into it and take the next origin from its offers.
 * capture() turns a thrown ApiException into a value that can be compared after the wait. One test
 * connects the client to a real EndpointManager and storage instead.
 */
#include "backend/ApiClient.h"
#include "backend/EndpointManager.h"
#include "fixtures/TestCa.h"
#include "fixtures/TestHelpers.h"
#include "fixtures/TestHttpServer.h"
#include "fixtures/TestStores.h"
#include "storage/AppStorage.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace zelvo;
using namespace zelvo::test;
using Reply = TestHttpServer::Reply;

namespace {
// What the client told its endpoint manager.
struct ManagerLog {
    QStringList successes;
    QStringList failures;
    QStringList offers; // answers of advanceOnFailure, in turn; exhausted -> nothing
};

// The parameters are taken by value so that the coroutine owns them even if it outlives the call.
QCoro::Task<std::optional<QString>> offerNext(std::shared_ptr<ManagerLog> log, QString failed)
{
    // Noted before the offers are looked at, so failures counts each request for another origin,
    // including one that gets nothing.
    log->failures << failed;
    if (log->offers.isEmpty())
        co_return std::nullopt;
    co_return log->offers.takeFirst();
}

// waitFor does not carry exceptions out of a task: catch them inside.
struct Outcome {
    // capture() fills one of the two and leaves the other empty.
    std::optional<OJson> value;
    std::optional<ApiException> error;
};
QCoro::Task<Outcome> capture(QCoro::Task<OJson> task)
{
    try {
        co_return Outcome{co_await task, std::nullopt};
    } catch (const ApiException &e) {
        co_return Outcome{std::nullopt, e};
    }
}

QCoro::Task<QString> fixedDeviceId() { co_return QStringLiteral("0123456789abcdef0123456789abcdef"); }
// An empty text still gives a filled optional, so the client sees a token that is present but
// empty, not a missing one.
QCoro::Task<std::optional<QString>> token(QString value) { co_return value; }
} // namespace

class TestApiClient : public QObject
{
    Q_OBJECT

    BackendSettings settings()
    {
        BackendSettings s;
        // The settings hold a pointer, so the pins are a member that outlives the clients made in
        // a test.
        s.pins = &m_pins;
        // Empty except in the TLS test, which fills the list before it calls client().
        s.caCertificates = m_caCertificates;
        s.timeouts.apiConnect = s.timeouts.apiReceive = std::chrono::milliseconds(3000);
        return s;
    }

    std::shared_ptr<ApiClient> client(const QString &origin, std::shared_ptr<ManagerLog> log, QString storedToken = {},
                                      bool persian = false)
    {
        ApiClient::Callbacks cb;
        cb.deviceId = fixedDeviceId;
        // The lambda is not a coroutine itself; it calls one that takes its argument by value, so
        // the running task does not depend on the lambda's captures.
        cb.readToken = [storedToken] { return token(storedToken); };
        cb.reportSuccess = [log](const QString &origin) { log->successes << origin; };
        cb.advanceOnFailure = [log](QString failed) { return offerNext(log, failed); };
        cb.persian = [persian] { return persian; };
        return ApiClient::create(AppEnv::forOrigin(origin), cb, settings());
    }

    EndpointPins m_pins;
    QList<QSslCertificate> m_caCertificates;
    // The storages live until the test object is destroyed, longer than the test function that
    // adds them.
    std::vector<std::unique_ptr<AppStorage>> m_storages;

private Q_SLOTS:
    // Error statuses never fail over; the origin still counts as answering.
    void errorStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("persian");
        QTest::addColumn<QString>("message");
        QTest::newRow("500 with a JSON message") << 500 << QByteArray("{\"message\":\"maintenance\"}") << false << "maintenance";
        // A body without a usable message gives the generic text, in the language that the persian
        // callback selects.
        QTest::newRow("404 with HTML") << 404 << QByteArray("<html>not here</html>") << false << "Server error";
        QTest::newRow("404 with HTML, Persian") << 404 << QByteArray("<html></html>") << true << QString::fromUtf8("خطای سرور");
        // A number is not turned into text: the caller must not see "5".
        QTest::newRow("message not a text") << 400 << QByteArray("{\"message\":5}") << false << "Server error";
    }
    void errorStatuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, persian);
        QFETCH(QString, message);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setReply("/api/announcement", Reply{status, body, {}, 0, false});
        auto log = std::make_shared<ManagerLog>();
        // An origin is on offer, so a client that wrongly moved on would have somewhere to go and
        // would leave an entry in failures.
        log->offers = {QStringLiteral("http://127.0.0.1:1")};
        const Outcome got = await(capture(client(server.origin(), log, {}, persian)->get(QStringLiteral("/announcement"))));
        QVERIFY(got.error);
        QCOMPARE(got.error->message(), message);
        QCOMPARE(got.error->statusCode(), std::optional<int>(status));
        QCOMPARE(got.error->toString(), QStringLiteral("ApiException(%1): %2").arg(status).arg(message));
        QCOMPARE(log->successes, QStringList{server.origin()});
        QVERIFY(log->failures.isEmpty());
    }

    // An answer that is cut off, too large or too slow is a failure, never a response: the
    // caller gets the generic error without a status and the origin is not counted as answering.
    void incompleteAnswers_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("failure"); // HttpFailure
        QTest::addColumn<QString>("error"); // prefix of the client's reason
        // The blank line that ends the headers is left out, so that each row can add its own
        // length or encoding first.
        const QByteArray ok200 = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
        // The 27 bytes sent are complete JSON, so nothing but the announced length of 5000 shows
        // that the answer was cut.
        QTest::newRow("body shorter than its length")
            << Reply::verbatim(ok200 + "Content-Length: 5000\r\n\r\n{\"announcement\":{\"id\":\"a\"}}")
            << int(HttpFailure::cutOff) << "response cut off";
        // The length of 12 matches the bytes sent, so HTTP sees a whole body; the missing end
        // shows only in the gzip stream.
        QTest::newRow("gzip body cut short")
            << Reply::verbatim(ok200 + "Content-Encoding: gzip\r\nContent-Length: 12\r\n\r\n"
                               + QByteArray::fromHex("1f8b08000000000000034b4c"))
            << int(HttpFailure::cutOff) << "response cut off";
        // Blanks before {} are valid JSON, so size alone must refuse this: 1048577 + 2 = 1048579
        // bytes, three over the limit.
        QTest::newRow("reply over 1 MiB") << Reply::json(QByteArray(1024 * 1024 + 1, ' ') + "{}")
                                          << int(HttpFailure::tooLarge) << "response larger than 1048576 bytes";
        Reply endless = Reply::verbatim(ok200 + "Transfer-Encoding: chunked\r\n\r\n");
        // Hex 4000 is 16384 bytes. 64 such chunks make exactly 1048576, so the 65th goes over;
        // with no length announced, the client has to count as it reads.
        endless.endless = "4000\r\n" + QByteArray(16384, ' ') + "\r\n";
        QTest::newRow("endless chunked reply") << endless << int(HttpFailure::tooLarge) << "response larger than 1048576 bytes";
        QByteArray bigHeaders = ok200;
        // 70 values of 1000 bytes make 70000 even without the names, more than the 65536 allowed.
        for (int i = 0; i < 70; ++i)
            bigHeaders += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(1000, 'h') + "\r\n";
        QTest::newRow("headers over 64 KiB") << Reply::verbatim(bigHeaders + "Content-Length: 2\r\n\r\n{}")
                                             << int(HttpFailure::tooLarge) << "response headers larger than 65536 bytes";
        Reply trickle = Reply::json("{\"announcement\":{\"id\":\"slow\",\"title\":\"one byte at a time\"}}");
        // At 50 ms a byte, the 59 bytes of this body take almost 3 s, longer than the 2 s allowed
        // overall, though no single gap is long.
        trickle.trickleMs = 50;
        QTest::newRow("one byte at a time") << trickle << int(HttpFailure::deadline) << "no complete response within 2 s";
    }
    void incompleteAnswers()
    {
        QFETCH(Reply, reply);
        QFETCH(int, failure);
        QFETCH(QString, error);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setReply("/api/announcement", reply);
        BackendSettings s = settings();
        // Connect and receive limits are set far above the overall one, so that the overall limit
        // is what ends the slow reply.
        s.timeouts.apiConnect = s.timeouts.apiReceive = std::chrono::milliseconds(10000);
        s.timeouts.apiOverall = std::chrono::milliseconds(2000);

        // HttpClient is asked directly first, with the same limits, because ApiClient reduces all
        // these failures to one generic text that would hide which of them occurred.
        HttpClient http(HttpClient::Options{s.timeouts.apiConnect, s.timeouts.apiReceive, {}, nullptr, {},
                                            s.timeouts.apiOverall, ApiClient::kMaxReplyBytes});
        QElapsedTimer clock;
        clock.start();
        const HttpResult result = await(http.get(QUrl(server.origin() + QStringLiteral("/api/announcement"))));
        QCOMPARE(int(result.failure), failure);
        QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
        // The part that did arrive must not be handed on, since it may look like a valid answer.
        QVERIFY(result.body.isEmpty());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed()))); // not the 10 s receive time-out

        auto log = std::make_shared<ManagerLog>();
        // readToken and persian stay unset, so the client also has to work without them and fall
        // back to English.
        ApiClient::Callbacks cb;
        cb.deviceId = fixedDeviceId;
        cb.reportSuccess = [log](const QString &origin) { log->successes << origin; };
        cb.advanceOnFailure = [log](QString failed) { return offerNext(log, failed); };
        const auto api = ApiClient::create(AppEnv::forOrigin(server.origin()), cb, s);
        const Outcome got = await(capture(api->get(QStringLiteral("/announcement"))));
        QVERIFY(got.error);
        QCOMPARE(got.error->message(), QStringLiteral("Server error"));
        QCOMPARE(got.error->statusCode(), std::nullopt);
        QVERIFY(log->successes.isEmpty());
        // The facade gives an empty result for the same failure instead of throwing.
        QVERIFY(!await(ZelvoApi(api, nullptr).getAnnouncement(QStringLiteral("1.0"))));
    }

    // Device identity on every request; the token only when one is stored.
    void requestStage_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("token stored") << "t0k" << QByteArray("Bearer t0k");
        // An empty token must leave the header out altogether, not send "Bearer" with nothing
        // after it.
        QTest::newRow("empty token") << "" << QByteArray();
    }
    void requestStage()
    {
        QFETCH(QString, token);
        QFETCH(QByteArray, authorization);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setReply("/api/telemetry/heartbeat", Reply::json("{\"ok\":1}"));
        auto log = std::make_shared<ManagerLog>();
        OJson body = OJson::object();
        body["a"] = "b";
        const OJson answer = await(client(server.origin(), log, token)->post(QStringLiteral("/telemetry/heartbeat"), body));
        QCOMPARE(answer["ok"].get<int>(), 1);
        const auto request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("x-device-id"), QByteArray("0123456789abcdef0123456789abcdef"));
        // Presence is checked apart from the value, because comparing with an empty value cannot
        // tell a missing header from an empty one.
        QCOMPARE(request.headers.contains("authorization"), !authorization.isEmpty());
        QCOMPARE(request.header("authorization"), authorization);
        // The body is compared byte for byte, so it must be compact JSON without blanks.
        QCOMPARE(request.body, QByteArray("{\"a\":\"b\"}"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
    }

    // A refused connection moves the request to the next origin offered; the second answer is
    // the caller's.
    void failoverToTheNextOrigin()
    {
        TestHttpServer second;
        QVERIFY(second.listen());
        second.setReply("/api/announcement", Reply::json("{\"announcement\":null}"));
        const QString first = QStringLiteral("http://127.0.0.1:%1").arg(refusingPort());
        auto log = std::make_shared<ManagerLog>();
        log->offers = {second.origin()};
        const OJson answer = await(client(first, log)->get(QStringLiteral("/announcement"), {{"v", "1.0 beta"}}));
        // The key is there although its value is null; contains() asks about the key alone.
        QVERIFY(answer.contains("announcement"));
        QCOMPARE(log->failures, QStringList{first});
        QCOMPARE(log->successes, QStringList{second.origin()});
        // Path and query go along to the next origin, and the blank arrives as %20, not as a plus
        // sign.
        QCOMPARE(second.requests().first().target, QByteArray("/api/announcement?v=1.0%20beta"));
    }

    // Every origin refuses: three moves, then the generic text without a status.
    void everyOriginRefusing()
    {
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(refusingPort());
        auto log = std::make_shared<ManagerLog>();
        // Five offers are more than the client may use, so its own limit stops it and not an empty
        // list: three are taken and two remain.
        log->offers = {origin, origin, origin, origin, origin};
        const Outcome got = await(capture(client(origin, log)->get(QStringLiteral("/announcement"))));
        QVERIFY(got.error);
        QCOMPARE(got.error->message(), QStringLiteral("Server error"));
        QCOMPARE(got.error->statusCode(), std::nullopt);
        // A missing status is written as "null" in the text form.
        QCOMPARE(got.error->toString(), QStringLiteral("ApiException(null): Server error"));
        QCOMPARE(log->failures.size(), 3);
        QCOMPARE(log->offers.size(), 2);
        QVERIFY(log->successes.isEmpty());
    }

    // A certificate failure is not a reason to move elsewhere.
    void tlsFailureDoesNotFailOver()
    {
        TestCa ca;
        // The issuing CA is made trusted below, so the certificate's name is what the client has
        // to object to.
        const auto leaf = ca.issue({QStringLiteral("other.zelvo.test")});
        TestHttpServer server;
        QVERIFY(server.listenTls(leaf.certificate, leaf.key));
        auto log = std::make_shared<ManagerLog>();
        log->offers = {server.origin()};
        // client() copies this list into its settings, so it must be filled before the call.
        m_caCertificates = {ca.certificate()};
        const Outcome got = await(capture(client(server.origin(), log)->get(QStringLiteral("/announcement"))));
        // Cleared before the checks, because a failed check returns from the function at once and
        // would leave the CA trusted in later tests.
        m_caCertificates.clear();
        // The connection must fail during the handshake, before a request with the device id is
        // sent.
        QCOMPARE(server.requestCount(), 0);
        QVERIFY(got.error);
        QCOMPARE(got.error->statusCode(), std::nullopt);
        QVERIFY(log->failures.isEmpty());
    }

    // With the real endpoint manager: the first origin refuses, the second answers and becomes
    // the last good origin.
    void failoverThroughTheManager()
    {
        const TestStores stores = makeTestStores();
        const auto secure = stores.secure;
        // Kept to the end: the manager's last-good writes are not awaited.
        m_storages.push_back(stores.storage());
        // The reference is to the object, not to the vector's slot, so it stays valid if the
        // vector grows.
        AppStorage &storage = *m_storages.back();
        TestHttpServer good, doh;
        QVERIFY(good.listen());
        QVERIFY(doh.listen());
        good.setReply("/api/status", Reply::json("{}"));
        good.setReply("/api/announcement", Reply::json("{\"announcement\":{\"id\":\"1\"}}"));
        // An answer without records, so this lookup adds no origin of its own.
        doh.setReply("/dns-query", Reply::json("{\"Answer\":[]}"));
        BackendSettings s = settings();
        // The seed refuses and the default origin answers, so the first request has to fail over
        // and has one good place to go.
        s.seedFrontOrigin = QStringLiteral("http://127.0.0.1:%1").arg(refusingPort());
        s.defaultBackendOrigin = good.origin();
        s.dohProviders = {doh.origin() + QStringLiteral("/dns-query")};
        s.publisherKey.clear();
        // Declared before the manager, whose callback refers to it, and therefore destroyed after
        // it.
        AppEnvState env;
        EndpointManager manager([&](const AppEnv &e) { return env.set(e); },
                                [] { return token(QString()); }, &storage, s);
        // Set up before initialize(), so that a signal sent early is counted too.
        QSignalSpy done(&manager, &EndpointManager::backgroundWorkFinished);
        await(manager.initialize());
        // The manager still starts from the refusing origin; it is the client's failed request
        // below that makes it move.
        QCOMPARE(env.value().backendOrigin, s.seedFrontOrigin);

        ApiClient::Callbacks cb;
        cb.deviceId = [&storage] { return storage.deviceId(); };
        cb.readToken = [&storage] { return storage.readToken(); };
        cb.reportSuccess = [&manager](const QString &o) { manager.reportSuccess(o); };
        cb.advanceOnFailure = [&manager](QString o) { return manager.advanceOnFailure(o); };
        auto api = ApiClient::create(env.value(), cb, s);
        const OJson answer = await(api->get(QStringLiteral("/announcement")));
        QCOMPARE(answer["announcement"]["id"].get<std::string>(), "1");
        QCOMPARE(manager.current()->origin, good.origin());
        // The write is not awaited by the request, so the stored value is polled for.
        QTRY_COMPARE(secure->values.value(QStringLiteral("zelvo_endpoint_last_good")), good.origin());
        QCOMPARE(env.value().backendOrigin, good.origin());
        const auto requests = good.requests();
        // The manager may send requests of its own to this server, so the client's is found by its
        // path and not by its position.
        const auto announcement = std::find_if(requests.begin(), requests.end(),
                                               [](const auto &r) { return r.path() == "/api/announcement"; });
        QVERIFY(announcement != requests.end());
        QCOMPARE(announcement->header("x-device-id").size(), 32);
        // wait() sees only signals that come after it is called, so the count is asked first.
        // Waiting here keeps the servers and the manager alive until the background work has
        // ended.
        QVERIFY(done.count() || done.wait(15000));
    }

    void announcementFacade_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("present");
        QTest::newRow("object") << Reply::json("{\"announcement\":{\"id\":\"a\"}}") << true;
        QTest::newRow("announcement not an object") << Reply::json("{\"announcement\":\"a\"}") << false;
        QTest::newRow("body not an object") << Reply::json("[1]") << false;
        QTest::newRow("no announcement") << Reply::json("{}") << false;
        // The body is the same as in the first row, so the status alone must make the result
        // empty.
        QTest::newRow("error status") << Reply::json("{\"announcement\":{\"id\":\"a\"}}", 503) << false;
    }
    void announcementFacade()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, present);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setReply("/api/announcement", reply);
        ZelvoApi api(client(server.origin(), std::make_shared<ManagerLog>()), std::make_shared<FreeHandshake>(QString(), QString()));
        const auto got = await(api.getAnnouncement(QStringLiteral("0.1.0")));
        QCOMPARE(got.has_value(), present);
        // The query is checked in every row, failing ones included, and names windows whatever
        // system runs the test.
        QCOMPARE(server.requests().first().query(), QByteArray("v=0.1.0&platform=windows"));
    }
};

// Provides an application object without a window system, which the event loop and the network
// classes need.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_ApiClient.moc"
