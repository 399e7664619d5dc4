/*
 * Runs BootstrapResolver and DohResolver against local servers and checks both the result and how
 * many requests it took. The bootstrap tests sign documents with one Publisher, serve them from
 * plain HTTP mirrors and pass the mirror addresses and the public key in through BackendSettings.
 * The DNS test does the same with four TLS servers, whose certificate comes from the shared
 * TestCa. Reply delays set the order in which answers arrive, so they must stay well apart from
 * each other and from the timeouts. Servers and settings are local to each test; the CA and the
 * publisher are shared.
 */
#include "SignedDocs.h"
#include "backend/Resolvers.h"
#include "fixtures/TestCa.h"
#include "fixtures/TestHelpers.h"
#include "fixtures/TestHttpServer.h"

#include <QElapsedTimer>
#include <QTest>

using namespace zelvo;
using namespace zelvo::test;
using Reply = TestHttpServer::Reply;

class TestResolvers : public QObject
{
    Q_OBJECT

    TestCa m_ca;
    // Envelopes and the configured public key must come from this same object, or good documents
    // would fail verification too.
    Publisher m_publisher;

    // The signature covers the exact payload bytes, so the whole JSON text is put together first
    // and then signed.
    QByteArray goodEnvelope(qint64 issued = 10) const
    {
        return m_publisher.envelope("{\"v\":1,\"issued\":" + QByteArray::number(issued)
                                    + ",\"endpoints\":[{\"origin\":\"https://doc.example\",\"priority\":80}]}");
    }
    // The signature is genuine but belongs to another payload. The served text is well-formed and
    // claims issue number 99 against the good document's 10, so a resolver that skipped the
    // signature check, or simply preferred the newest document, would pick it.
    QByteArray tamperedEnvelope() const
    {
        const QByteArray signedPayload = "{\"v\":1,\"issued\":10,\"endpoints\":[]}";
        const QByteArray served = "{\"v\":1,\"issued\":99,\"endpoints\":[{\"origin\":\"https://evil.example\"}]}";
        return Publisher::envelopeWith(served, m_publisher.sign(signedPayload));
    }

private Q_SLOTS:
    // The first verified document wins, whichever mirror answers first; a tampered one is ignored.
    void bootstrapTakesTheVerifiedDocument_data()
    {
        QTest::addColumn<int>("goodDelayMs");
        QTest::addColumn<int>("tamperedDelayMs");
        // The tampered reply has a 300 ms lead here: taking the first answer of any kind would
        // yield evil.example.
        QTest::newRow("tampered mirror answers first") << 300 << 0;
        QTest::newRow("good mirror answers first") << 0 << 300;
    }
    void bootstrapTakesTheVerifiedDocument()
    {
        QFETCH(int, goodDelayMs);
        QFETCH(int, tamperedDelayMs);
        TestHttpServer tampered, good;
        QVERIFY(tampered.listen());
        QVERIFY(good.listen());
        Reply bad = Reply::text(tamperedEnvelope());
        bad.delayMs = tamperedDelayMs;
        Reply fine = Reply::text(goodEnvelope());
        fine.delayMs = goodDelayMs;
        tampered.setReply("/endpoints.json", bad);
        good.setReply("/endpoints.json", fine);

        BackendSettings settings;
        settings.publisherKey = m_publisher.publicKeyBase64();
        settings.mirrors = {tampered.origin() + QStringLiteral("/endpoints.json"), good.origin() + QStringLiteral("/endpoints.json")};
        BootstrapResolver resolver(settings);
        const auto doc = await(resolver.fetch());
        QVERIFY(doc);
        // 10 can only come from goodEnvelope(); the tampered text says 99.
        QCOMPARE(doc->issuedAt, 10);
        QCOMPARE(doc->endpoints.size(), 1);
        QCOMPARE(doc->endpoints.first().origin, QStringLiteral("https://doc.example"));
        QCOMPARE(good.requests().first().header("user-agent"), QByteArray("Zelvonet/1.0"));
        QCOMPARE(tampered.requestCount(), 1); // both were asked at once
        QTRY_COMPARE(good.requestCount(), 1);
    }

    void bootstrapFailsOnlyAfterBothMirrors()
    {
        TestHttpServer first, second;
        QVERIFY(first.listen());
        QVERIFY(second.listen());
        // The two mirrors fail in different ways: an error status at once, and after 400 ms a
        // reply whose signature does not match.
        first.setReply("/e", Reply::text("oops", 500));
        Reply late = Reply::text(tamperedEnvelope());
        late.delayMs = 400;
        second.setReply("/e", late);
        BackendSettings settings;
        settings.publisherKey = m_publisher.publicKeyBase64();
        settings.mirrors = {first.origin() + QStringLiteral("/e"), second.origin() + QStringLiteral("/e")};
        BootstrapResolver resolver(settings);
        QElapsedTimer clock;
        clock.start();
        // The clock starts before fetch(), so the mirror's 400 ms delay is a lower bound for the
        // elapsed time. Giving up at the first mirror's 500 would end in far less.
        QVERIFY(!await(resolver.fetch()));
        QVERIFY(clock.elapsed() >= 400); // it waited for the slow mirror's answer
        QCOMPARE(first.requestCount(), 1);
        QCOMPARE(second.requestCount(), 1);
    }

    void bootstrapWithoutKeySendsNothing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("placeholder") << QString::fromLatin1(EndpointVerifier::kPlaceholderKey);
        QTest::newRow("empty") << QString();
    }
    void bootstrapWithoutKeySendsNothing()
    {
        QFETCH(QString, key);
        TestHttpServer mirror;
        QVERIFY(mirror.listen());
        // The mirrors offer a properly signed document, so the key setting alone decides that
        // nothing is fetched.
        mirror.setReply("/e", Reply::text(goodEnvelope()));
        BackendSettings settings;
        settings.publisherKey = key;
        settings.mirrors = {mirror.origin() + QStringLiteral("/e"), mirror.origin() + QStringLiteral("/e")};
        QVERIFY(!await(BootstrapResolver(settings).fetch()));
        QTest::qWait(50); // no event to await: the check is that no connection comes
        // Counts connections, not requests, so that a connection opened without sending anything
        // would show as well.
        QCOMPARE(mirror.connectionCount(), 0);
    }

    // Local HTTPS servers stand in for the four DNS-over-HTTPS services. A reply text of
    // "timeout" answers too late, "500" is an error status.
    void dohResolve_data()
    {
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("providersAsked");
        // Type 5 is a CNAME and type 1 an A record. The CNAME's data must be left out, and both
        // addresses are expected in the order of the answer.
        const QByteArray cnameThenA = "{\"Status\":0,\"Answer\":[{\"name\":\"h.example.\",\"type\":5,\"data\":\"edge.example.\"},"
                                      "{\"type\":1,\"data\":\"203.0.113.7\"},{\"type\":1,\"data\":\"203.0.113.8\"}]}";
        // Each entry is unusable for one reason: a part above 255, an IPv6 address under type 1,
        // an AAAA record (type 28), three parts only, a negative part. If one of them were
        // accepted, it would appear in the result and the second provider would not be asked.
        const QByteArray unusable = "{\"Answer\":[{\"type\":1,\"data\":\"1.2.3.256\"},{\"type\":1,\"data\":\"2001:db8::1\"},"
                                    "{\"type\":28,\"data\":\"2001:db8::2\"},{\"type\":1,\"data\":\"1.2.3\"},{\"type\":1,\"data\":\"1.2.3.-4\"}]}";
        const QByteArray other = "{\"Answer\":[{\"type\":1,\"data\":\"198.51.100.1\"}]}";
        QTest::newRow("CNAME then A records")
            << QList<QByteArray>{cnameThenA, other, other, other} << QStringList{"203.0.113.7", "203.0.113.8"} << 1;
        QTest::newRow("unusable entries: next provider")
            << QList<QByteArray>{unusable, other, other, other} << QStringList{"198.51.100.1"} << 2;
        QTest::newRow("first provider times out")
            << QList<QByteArray>{"timeout", other, other, other} << QStringList{"198.51.100.1"} << 2;
        QTest::newRow("error status, not JSON, no Answer list, then an answer")
            << QList<QByteArray>{"500", "<html>", "{\"Answer\":{}}", other} << QStringList{"198.51.100.1"} << 4;
        // With no usable answer the result is an empty list, and only after all four were asked.
        QTest::newRow("nothing anywhere")
            << QList<QByteArray>{"{}", "", "[]", "{\"Answer\":[]}"} << QStringList{} << 4;
    }
    void dohResolve()
    {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(QStringList, expected);
        QFETCH(int, providersAsked);
        const auto leaf = m_ca.issue({}, {QStringLiteral("127.0.0.1")});
        std::array<TestHttpServer, 4> providers;
        BackendSettings settings;
        settings.caCertificates = {m_ca.certificate()};
        // Far below the 3000 ms delay of a "timeout" reply, yet ample for a local server that
        // answers at once.
        settings.timeouts.doh = std::chrono::milliseconds(700);
        const char *paths[] = {"/dns-query", "/dns-query", "/resolve", "/resolve"};
        for (int i = 0; i < 4; ++i) {
            QVERIFY(providers[i].listenTls(leaf.certificate, leaf.key));
            Reply reply = Reply::json(replies[i]);
            if (replies[i] == "timeout") {
                // The late reply carries the same address as the next provider's, so the address
                // cannot show which one was used; the request counts do.
                reply = Reply::json(replies[1]);
                reply.delayMs = 3000;
            } else if (replies[i] == "500") {
                reply = Reply::json("{\"Answer\":[{\"type\":1,\"data\":\"192.0.2.1\"}]}", 500);
            }
            providers[i].setReply(paths[i], reply);
            settings.dohProviders << providers[i].origin() + QString::fromLatin1(paths[i]);
        }

        const QStringList got = await(DohResolver(settings).resolveA(QStringLiteral("h.example")));
        QCOMPARE(got, expected);
        // Providers are asked one after another in list order: with providersAsked at 2 the counts
        // must be 1, 1, 0, 0. Asking all at once would fail this.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(providers[i].requestCount(), i < providersAsked ? 1 : 0);
        const auto request = providers[0].requests().first();
        QCOMPARE(request.path(), QByteArray(paths[0]));
        QCOMPARE(request.query(), QByteArray("name=h.example&type=A"));
        QCOMPARE(request.header("accept"), QByteArray("application/dns-json"));
    }

    void dottedQuads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "10.0.0.255" << true;
        QTest::newRow("zeros") << "0.0.0.0" << true;
        QTest::newRow("256") << "10.0.0.256" << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << false;
        QTest::newRow("empty part") << "1..3.4" << false;
        // General number parsers often take a sign or surrounding spaces, so these rows need a
        // check of the characters themselves.
        QTest::newRow("sign") << "+1.2.3.4" << false;
        QTest::newRow("spaces") << " 1.2.3.4" << false;
        QTest::newRow("ipv6") << "::ffff:1.2.3.4" << false;
        // U+0661 is a digit by Unicode's rules, so a Unicode-aware digit test would let it
        // through; only ASCII 0 to 9 count.
        QTest::newRow("arabic digits") << QString::fromUtf8("\u0661.2.3.4") << false;
    }
    void dottedQuads()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(DohResolver::isDottedQuad(text), valid);
    }
};

// Sockets and timers need an event loop but no display, so the application object without a GUI is
// enough.
QTEST_GUILESS_MAIN(TestResolvers)
#include "tst_Resolvers.moc"
