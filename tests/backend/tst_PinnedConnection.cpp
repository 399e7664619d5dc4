#include "backend/Endpoint.h"
#include "backend/HttpClient.h"
#include "fixtures/TestCa.h"
#include "fixtures/TestHelpers.h"
#include "fixtures/TestHttpServer.h"

#include <QTest>

using namespace zelvo;
using namespace zelvo::test;

// Pinned connections go to the pinned address, yet TLS (SNI, certificate check) and the "Host"
// header carry the host name. The names used here resolve nowhere: only the pin reaches them.
class TestPinnedConnection : public QObject
{
    Q_OBJECT

    TestCa m_ca;

    HttpClient client(EndpointPins &pins)
    {
        return HttpClient(HttpClient::Options{std::chrono::milliseconds(5000), std::chrono::milliseconds(5000), {},
                                              &pins, {m_ca.certificate()}});
    }

private Q_SLOTS:
    void pinnedHttpsKeepsTheHostName()
    {
        TestHttpServer server;
        const auto leaf = m_ca.issue({QStringLiteral("backend.zelvo.test")});
        QVERIFY(server.listenTls(leaf.certificate, leaf.key));
        server.setReply("/api/status", TestHttpServer::Reply::json("{\"ok\":true}"));
        EndpointPins pins;
        pins.setOne(QStringLiteral("backend.zelvo.test"), QStringLiteral("127.0.0.1"));

        const auto url = QUrl(QStringLiteral("https://backend.zelvo.test:%1/api/status").arg(server.port()));
        const HttpResult result = await(client(pins).get(url));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.body, QByteArray("{\"ok\":true}"));
        QCOMPARE(server.requestCount(), 1);
        const auto request = server.requests().first();
        QCOMPARE(request.sni, QStringLiteral("backend.zelvo.test"));
        QCOMPARE(request.header("host"), QByteArray("backend.zelvo.test:") + QByteArray::number(server.port()));
        QCOMPARE(request.target, QByteArray("/api/status"));
    }

    void pinnedHttpCarriesTheHostHeader()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setReply("/x", TestHttpServer::Reply::text("plain"));
        EndpointPins pins;
        pins.setOne(QStringLiteral("plain.zelvo.test"), QStringLiteral("127.0.0.1"));
        const HttpResult result =
            await(client(pins).get(QUrl(QStringLiteral("http://plain.zelvo.test:%1/x").arg(server.port()))));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(server.requests().first().header("host"), QByteArray("plain.zelvo.test:") + QByteArray::number(server.port()));
    }

    // A certificate that does not cover the host name is refused even though the address is the
    // pinned one; so is a certificate from an authority the client does not trust.
    void wrongCertificateIsRefused_data()
    {
        QTest::addColumn<bool>("trustedIssuer");
        QTest::newRow("certificate for another name") << true;
        QTest::newRow("untrusted issuer") << false;
    }
    void wrongCertificateIsRefused()
    {
        QFETCH(bool, trustedIssuer);
        TestCa stranger(QStringLiteral("Stranger CA"));
        const auto leaf = trustedIssuer ? m_ca.issue({QStringLiteral("other.zelvo.test")})
                                        : stranger.issue({QStringLiteral("backend.zelvo.test")});
        TestHttpServer server;
        QVERIFY(server.listenTls(leaf.certificate, leaf.key));
        server.setReply("/api/status", TestHttpServer::Reply::json("{}"));
        EndpointPins pins;
        pins.setOne(QStringLiteral("backend.zelvo.test"), QStringLiteral("127.0.0.1"));

        const HttpResult result = await(
            client(pins).get(QUrl(QStringLiteral("https://backend.zelvo.test:%1/api/status").arg(server.port()))));
        QVERIFY(!result.answered());
        QCOMPARE(result.failure, HttpFailure::tls);
        QCOMPARE(server.requestCount(), 0); // no request was ever sent over it
        QCOMPARE(server.tlsServerNames(), QStringList{QStringLiteral("backend.zelvo.test")});
    }

    // Without a pin the request goes where its URL says, as an ordinary TLS connection; a pin of
    // another host changes nothing, and a removed pin no longer steers.
    void noPinMeansAnOrdinaryConnection()
    {
        TestHttpServer server;
        const auto leaf = m_ca.issue({}, {QStringLiteral("127.0.0.1")});
        QVERIFY(server.listenTls(leaf.certificate, leaf.key));
        server.setReply("/api/status", TestHttpServer::Reply::json("{}"));
        EndpointPins pins;
        pins.setOne(QStringLiteral("elsewhere.zelvo.test"), QStringLiteral("127.0.0.1"));
        pins.setOne(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"));
        pins.removeOne(QStringLiteral("127.0.0.1"));

        const QUrl url(server.origin() + QStringLiteral("/api/status"));
        QVERIFY(!client(pins).prepare(url).hasRawHeader("Host"));
        const HttpResult result = await(client(pins).get(url));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(server.requests().first().sni, QString()); // no SNI for an address
        QCOMPARE(server.requests().first().header("host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    }
};

QTEST_GUILESS_MAIN(TestPinnedConnection)
#include "tst_PinnedConnection.moc"
