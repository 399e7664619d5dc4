/*
 * Checks the value types behind the endpoint manager on literal input, without network or storage.
 * Endpoints and documents are parsed from JSON, cleaned, ranked and written back. Signed envelopes
 * go through two stages: parse() rejects a malformed one with an error text, and the verifier then
 * answers true or false for the decoded payload and its signature. The last test covers the table
 * that maps host names to pinned addresses.
 */
#include "SignedDocs.h"
#include "backend/Endpoint.h"

#include <QTest>

using namespace zelvo;
using namespace zelvo::test;

class TestEndpointRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endpointFromJson()
    {
        // Parsing cleans the values: the origin loses its outer spaces and trailing slashes, the
        // priority 70.9 is cut to 70 rather than rounded, and the address is trimmed.
        const auto e = Endpoint::fromJson(OJson::parse(
            "{\"origin\":\"  https://a.example:8443// \",\"priority\":70.9,\"type\":\"cf-front\",\"ip\":\" 1.2.3.4 \",\"sni\":\"s\"}"));
        QCOMPARE(e.origin, QStringLiteral("https://a.example:8443"));
        QCOMPARE(e.priority, 70);
        QCOMPARE(e.type, EndpointType::cfFront);
        QCOMPARE(e.pinnedIp(), std::optional<QString>(QStringLiteral("1.2.3.4")));
        QCOMPARE(e.host(), QStringLiteral("a.example"));
        QCOMPARE(e.toString(), QStringLiteral("Endpoint(cf-front https://a.example:8443 p70)"));
        // The written form holds the cleaned values in a fixed key order, with sni before ip
        // whatever the order of the input.
        QCOMPARE(dumpJson(e.toJson()),
                 QStringLiteral("{\"origin\":\"https://a.example:8443\",\"priority\":70,\"type\":\"cf-front\",\"sni\":\"s\",\"ip\":\"1.2.3.4\"}"));

        // Odd values do not reject the entry. An unknown type becomes direct, and 1e300, far
        // beyond an int, is held at the largest int.
        const auto unknown = Endpoint::fromJson(OJson::parse("{\"origin\":\"http://b\",\"type\":\"weird\",\"ip\":\"\",\"priority\":1e300}"));
        QCOMPARE(unknown.type, EndpointType::direct);
        QCOMPARE(unknown.pinnedIp(), std::nullopt); // empty ip is no pin
        QCOMPARE(unknown.priority, std::numeric_limits<int>::max());
    }

    // Invalid origins are dropped, non-object entries skipped, the rest ranked by priority
    // (stable for equal priorities); "issued"/"v" win over the long names.
    void documentFromJson()
    {
        // The entries with priorities 999 and 900 would lead, but one has the wrong scheme and the
        // other has none, so both are dropped along with the bare 42. That leaves low (1), first
        // (5) and second (5).
        const auto doc = EndpointDoc::fromPayloadBytes(
            "{\"version\":3,\"issuedAt\":7,\"endpoints\":["
            "{\"origin\":\"ftp://x\",\"priority\":999},"
            "{\"origin\":\"https://low\",\"priority\":1},"
            "42,"
            "{\"origin\":\"https://first\",\"priority\":5},"
            "{\"origin\":\"example.com\",\"priority\":900},"
            "{\"origin\":\"https://second\",\"priority\":5}]}");
        QVERIFY(doc);
        QCOMPARE(doc->version, 3);
        QCOMPARE(doc->issuedAt, 7);
        QStringList ranked;
        for (const auto &e : doc->ranked())
            ranked << e.origin;
        QCOMPARE(ranked, (QStringList{"https://first", "https://second", "https://low"}));
        // Writing keeps the order of the document, so low comes first here although it is ranked
        // last.
        QVERIFY(dumpJson(doc->toJson()).startsWith(QStringLiteral("{\"v\":3,\"issued\":7,\"endpoints\":[{\"origin\":\"https://low\"")));

        // A document without an endpoints list is accepted; only a list of the wrong type is
        // refused, as badDocuments shows.
        const auto shortNames = EndpointDoc::fromPayloadBytes("{\"v\":2,\"version\":9,\"issued\":11,\"issuedAt\":1}");
        QVERIFY(shortNames);
        QCOMPARE(shortNames->version, 2);
        QCOMPARE(shortNames->issuedAt, 11);
    }

    void badDocuments_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("not JSON") << QByteArray("{nope");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("endpoints not a list") << QByteArray("{\"endpoints\":{}}");
        // The byte 0xff cannot occur in UTF-8, and one such byte inside a string is enough to
        // refuse the whole document.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"endpoints\":[\"\xff\"]}");
    }
    void badDocuments()
    {
        QFETCH(QByteArray, payload);
        QVERIFY(!EndpointDoc::fromPayloadBytes(payload));
    }

    void envelopeAlgorithms_data()
    {
        QTest::addColumn<QByteArray>("alg");
        QTest::addColumn<bool>("accepted");
        // The algorithm name is matched without regard to case, and an envelope that names none
        // passes like an ed25519 one.
        QTest::newRow("ed25519") << QByteArray("ed25519") << true;
        QTest::newRow("ED25519") << QByteArray("ED25519") << true;
        QTest::newRow("absent") << QByteArray() << true;
        QTest::newRow("rsa") << QByteArray("rsa-sha256") << false;
        QTest::newRow("ed448") << QByteArray("Ed448") << false;
    }
    void envelopeAlgorithms()
    {
        QFETCH(QByteArray, alg);
        QFETCH(bool, accepted);
        Publisher publisher;
        QString error;
        const auto envelope = SignedEnvelope::parse(QString::fromUtf8(publisher.envelope("{\"v\":1}", alg)), &error);
        QCOMPARE(envelope.has_value(), accepted);
        if (!accepted) {
            QCOMPARE(error, QStringLiteral("unsupported signature algorithm"));
            return;
        }
        // The payload comes out as the exact bytes that were signed; verification depends on them,
        // so it must not be parsed and written again in between.
        QCOMPARE(envelope->payload, QByteArray("{\"v\":1}"));
        QVERIFY(EndpointVerifier(publisher.publicKeyBase64()).verify(*envelope));
    }

    void malformedEnvelopes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The first three rows share the same payload, so the sig field alone decides the error.
        QTest::newRow("no sig") << "{\"payload\":\"e30=\"}" << "envelope missing payload/sig";
        QTest::newRow("sig not text") << "{\"payload\":\"e30=\",\"sig\":5}" << "envelope missing payload/sig";
        // Decoding has to be strict: Qt's default Base64 decoding skips invalid characters and
        // would turn this into an empty signature without an error.
        QTest::newRow("bad base64") << "{\"payload\":\"e30=\",\"sig\":\"***\"}" << "invalid Base64 in envelope";
        QTest::newRow("not an object") << "\"x\"" << "envelope is not a JSON object";
    }
    void malformedEnvelopes()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString got;
        QVERIFY(!SignedEnvelope::parse(text, &got));
        QCOMPARE(got, error);
    }

    // Verification answers false, never fails: wrong signature, signature over the Base64 text,
    // a key of the wrong length or not Base64, an unconfigured verifier.
    void verification_data()
    {
        // Selects the case in the test's switch. The order counts: the kinds from 5 on are those
        // with an unconfigured verifier.
        QTest::addColumn<int>("kind");
        QTest::newRow("other signer") << 0;
        QTest::newRow("signature over the Base64 text") << 1;
        QTest::newRow("payload changed") << 2;
        QTest::newRow("31-byte key") << 3;
        QTest::newRow("key not Base64") << 4;
        QTest::newRow("placeholder key") << 5;
        QTest::newRow("empty key") << 6;
    }
    void verification()
    {
        QFETCH(int, kind);
        Publisher publisher, other;
        const QByteArray payload = "{\"v\":1,\"issued\":5}";
        // Envelope and key start out valid, and each case below spoils just one part.
        SignedEnvelope envelope{payload, publisher.sign(payload)};
        QString key = publisher.publicKeyBase64();
        switch (kind) {
        case 0: envelope.sig = other.sign(payload); break;
        // The signature must cover the decoded payload, so one made over its Base64 text does not
        // match.
        case 1: envelope.sig = publisher.sign(payload.toBase64()); break;
        case 2: envelope.payload = "{\"v\":1,\"issued\":6}"; break;
        // An Ed25519 public key has 32 bytes. Cutting one off and encoding the rest again gives
        // valid Base64, so only the length is wrong.
        case 3: key = QString::fromLatin1(QByteArray::fromBase64(key.toLatin1()).left(31).toBase64()); break;
        case 4: key = QStringLiteral("not base64!"); break;
        case 5: key = QString::fromLatin1(EndpointVerifier::kPlaceholderKey); break;
        case 6: key.clear(); break;
        }
        // The unspoiled pair verifies in every row, which ties the refusal on the next line to the
        // change made in the switch.
        QVERIFY(EndpointVerifier(publisher.publicKeyBase64()).verify(SignedEnvelope{payload, publisher.sign(payload)}));
        QVERIFY(!EndpointVerifier(key).verify(envelope));
        // A malformed key (kinds 3 and 4) still counts as configured although nothing verifies
        // with it; only the placeholder and the empty key do not.
        QCOMPARE(EndpointVerifier(key).isConfigured(), kind < 5);
    }

    void pins()
    {
        EndpointPins pins;
        pins.setOne(QStringLiteral("a"), QStringLiteral("1.1.1.1"));
        pins.setOne(QStringLiteral("b"), QStringLiteral("2.2.2.2"));
        pins.removeOne(QStringLiteral("a"));
        QCOMPARE(pins.ipFor(QStringLiteral("a")), std::nullopt);
        QCOMPARE(pins.ipFor(QStringLiteral("b")), std::optional<QString>(QStringLiteral("2.2.2.2")));
        // Replaces the whole table, so b loses its pin because the new set does not list it.
        pins.replaceAll({{QStringLiteral("c"), QStringLiteral("3.3.3.3")}});
        QCOMPARE(pins.ipFor(QStringLiteral("b")), std::nullopt);
        QCOMPARE(pins.ipFor(QStringLiteral("c")), std::optional<QString>(QStringLiteral("3.3.3.3")));
    }
};

QTEST_GUILESS_MAIN(TestEndpointRecords)
#include "tst_EndpointRecords.moc"
