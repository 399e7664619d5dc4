/*
 * Tests how subscriptions are fetched, parsed, merged, limited and stored, by serving prepared
 * HTTP replies from a server inside the test process. Most tests follow one path: set a reply for
 * a path, run a controller call through await, compare the returned result with the controller's
 * state, then reopen the fixture and compare again with what the store gives back. Slots ending in
 * _data supply the rows for the slot of the same name. The server is shared by the tests and keeps
 * its replies, so a test must set the reply it needs before the fetch. The command-line tests run
 * a separate process against the same server, which answers only while this process's event loop
 * turns.
 */
#include "LibraryFixture.h"
#include "fixtures/TestCa.h"
#include "fixtures/TestHttpServer.h"
#include "profiles/ConfigParser.h"

#include <QProcess>
#include <QtTest>

using namespace zelvo;
using namespace zelvo::test;

using Reply = TestHttpServer::Reply;

namespace {

// Puts a newline between the texts but none after the last, so the final line of a body built here
// ends where the data ends.
QByteArray lines(const QStringList &texts) { return texts.join(QLatin1Char('\n')).toUtf8(); }

// Bitwise CRC-32 in the reflected form that the gzip trailer uses: it starts from all ones, takes
// each byte at the low end and inverts the result. The text "123456789" gives 0xcbf43926.
quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        // The cast to unsigned matters: a negative char would be sign-extended and disturb the
        // upper 24 bits of the register as well.
        crc ^= quint8(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in exactly when a one is shifted out, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A gzip member around the data (qCompress gives zlib: its header and trailer are replaced).
QByteArray gzipped(const QByteArray &data)
{
    const QByteArray zlib = qCompress(data).mid(4); // without Qt's length prefix
    // The fixed gzip header is ten bytes with no optional fields, so the deflate data begins right
    // after it. failedFetches relies on that length when it keeps left(10) as an intact header.
    QByteArray out = QByteArray::fromHex("1f8b0800000000000003");
    // The zlib wrapping is a two-byte header and a four-byte checksum at the end, six bytes in
    // all. Skipping 2 and taking size - 6 leaves only the deflate data.
    out += zlib.mid(2, zlib.size() - 6); // the raw deflate stream
    const quint32 crc = crc32Of(data);
    // The trailer is little-endian: the lowest byte of the checksum goes out first, and the
    // uncompressed length follows in the same order.
    for (int i = 0; i < 4; ++i)
        out += char((crc >> (8 * i)) & 0xff);
    const quint32 size = quint32(data.size());
    for (int i = 0; i < 4; ++i)
        out += char((size >> (8 * i)) & 0xff);
    return out;
}

// Runs the built zelvonet-cli on a data directory while this process's event loop keeps
// serving the test server.
CliRun runCliServing(const QString &dataHome, const QStringList &args)
{
    // The child inherits the environment except for two variables: its data directory is the one
    // passed in, so successive calls with the same dataHome see each other's stored subscriptions.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // the file store
    p.setProcessEnvironment(env);
    p.start(builtExecutable(QStringLiteral("zelvonet-cli")), args);
    // qWaitFor keeps processing events, which the server needs in order to answer the child.
    // Blocking in waitForFinished here would leave the child waiting for a reply that this process
    // could not send.
    if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 60000))
        p.kill(); // reported as exit code -1
    // Collects the end of a child that was just killed, so that the exit status and both outputs
    // are final when they are read below.
    p.waitForFinished();
    // A killed or crashed child has no meaningful exit code, so -1 stands in for it and cannot be
    // mistaken for the 0 or 1 the tests expect.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(), p.readAllStandardError()};
}

// Builds a subscription without any fetch. The config texts are all the same filler, because the
// overall cap test depends on how many there are and not on what they say.
Subscription storedSubscription(const QString &id, const QString &url, qsizetype configs)
{
    Subscription s;
    s.id = id;
    s.name = id;
    s.url = url;
    s.configUris = QStringList(configs, QStringLiteral("x"));
    return s;
}

// Wraps the subscriptions in the stored form, an object whose "items" array holds one entry per
// subscription in list order. unreadableItemIsKeptAsStored writes and reads the same shape by
// hand.
OJson subscriptionRecord(const QList<Subscription> &subs)
{
    OJson items = OJson::array();
    for (const Subscription &s : subs)
        items.push_back(s.toJson());
    OJson record = OJson::object();
    record["items"] = items;
    return record;
}

// Adds the usage header beside the body. Calling it and then appending another header of that name
// gives the repeated header that failedFetches needs.
Reply withUserinfo(QByteArray body, const QByteArray &userinfo)
{
    Reply r = Reply::text(std::move(body));
    r.headers.append({QByteArrayLiteral("subscription-userinfo"), userinfo});
    return r;
}

} // namespace

class TestSubscriptions : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    // The two links most tests serve. They are filled in once by initTestCase and only read
    // afterwards, so tests can compare stored configs with them directly.
    QStringList m_links;

private Q_SLOTS:
    // Runs once before the other slots. If listening fails here, Qt Test skips the remaining tests
    // instead of letting each one fail on its own.
    void initTestCase()
    {
        // Moves the standard paths to Qt's test locations, so nothing in this process that asks
        // for them reaches the user's real data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_server.listen());
        m_links = {vless(QStringLiteral("10.5.0.1"), QStringLiteral("One")), vless(QStringLiteral("10.5.0.2"), QStringLiteral("Two"))};
    }

    void userinfoHeader_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("expected"); // used total expire, "-" for absent; "none" for no userinfo
        // Used is the sum of upload and download: 100 + 200 = 300.
        QTest::newRow("all four") << QStringLiteral("upload=100; download=200; total=1000; expire=1700000000") << QStringLiteral("300 1000 1700000000");
        QTest::newRow("only total") << QStringLiteral("total=5") << QStringLiteral("- 5 -");
        // One of the two counters is enough for a used value, the other then counting as zero.
        // With neither of them, as in the row above, used is absent and not 0.
        QTest::newRow("only download") << QStringLiteral("download=7") << QStringLiteral("7 - -");
        QTest::newRow("unknown key only") << QStringLiteral("plan=3") << QStringLiteral("none");
        // A bad value drops only its own key. The rest of the header is still read, so total=9
        // survives.
        QTest::newRow("value not a number skipped") << QStringLiteral("upload=abc; total=9") << QStringLiteral("- 9 -");
        QTest::newRow("two equals signs skipped") << QStringLiteral("upload=1=2; total=9") << QStringLiteral("- 9 -");
        QTest::newRow("keys trimmed and lower-cased") << QStringLiteral(" UpLoad = 4 ;Total= 8") << QStringLiteral("4 8 -");
        QTest::newRow("later repeat wins") << QStringLiteral("total=1; total=2") << QStringLiteral("- 2 -");
        QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("none");
        // Clamped on reading: byte counts to 2^62 (their sum too), the expiry to the year 9999.
        QTest::newRow("sum near the 64-bit limit") << QStringLiteral("upload=9223372036854775000; download=9223372036854775000; total=9223372036854775807")
                                                   << QStringLiteral("4611686018427387904 4611686018427387904 -");
        // These numbers do not fit in 64 bits, so they must end at the limit instead of being
        // dropped like "abc". 253402300799 is the last second of the year 9999 in UTC.
        QTest::newRow("digits beyond 64 bits") << QStringLiteral("download=99999999999999999999999; expire=99999999999999999999")
                                               << QStringLiteral("4611686018427387904 - 253402300799");
        // Negative values become 0, which is a present value and so differs from the "-" of an
        // absent one. That holds also for an expiry too small for 64 bits.
        QTest::newRow("negative values") << QStringLiteral("upload=-5; total=-1; expire=-99999999999999999999")
                                         << QStringLiteral("0 0 0");
        // 10^13 fits easily in 64 bits, so this row reaches the limit on the date itself and not
        // the handling of overflowing digits.
        QTest::newRow("expire of 10^13") << QStringLiteral("expire=10000000000000") << QStringLiteral("- - 253402300799");
    }
    void userinfoHeader()
    {
        QFETCH(QString, header);
        QFETCH(QString, expected);
        const auto info = SubscriptionUserinfo::parse(header);
        // Keeps an absent value apart from a zero: without the "-" the rows for negative and for
        // missing values would look alike.
        auto text = [](const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("-"); };
        const QString actual = info ? QStringLiteral("%1 %2 %3").arg(text(info->used), text(info->total), text(info->expire))
                                    : QStringLiteral("none");
        QCOMPARE(actual, expected);
    }

    void addReadsBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        const QStringList links = {vless(QStringLiteral("10.5.0.1"), QStringLiteral("One")), vless(QStringLiteral("10.5.0.2"), QStringLiteral("Two"))};
        QTest::newRow("plain lines") << lines(links) << 2;
        // The whole list is encoded as one base64 text, not line by line.
        QTest::newRow("base64 bundle") << lines(links).toBase64() << 2;
        QTest::newRow("bad line dropped") << lines({links[0], QStringLiteral("garbage"), links[1]}) << 2;
        // Equal links are not merged. overallCap depends on this when it repeats one link
        // thousands of times to reach an exact count.
        QTest::newRow("duplicates kept") << lines({links[0], links[0]}) << 2;
        // Adding a subscription whose reply holds no config succeeds with an empty list. Only a
        // refresh treats such a reply as a failure, as emptyReplyKeepsTheList shows.
        QTest::newRow("nothing usable") << QByteArray("hello") << 0;
    }
    void addReadsBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        LibraryFixture f(QStringLiteral("bodies"));
        m_server.setReply("/sub", Reply::text(body));
        // Name and address are passed with spaces around them; the checks below expect both
        // trimmed, in the result and so also in the store.
        const auto added = await(f.subscriptions->add(QStringLiteral("  Mine "), QStringLiteral("  %1/sub  ").arg(m_server.origin())));
        QVERIFY2(added.ok(), qPrintable(added.error));
        QCOMPARE(added.value->configUris.size(), count);
        QCOMPARE(added.value->name, QStringLiteral("Mine"));
        QCOMPARE(added.value->url, m_server.origin() + QStringLiteral("/sub"));
        QCOMPARE(m_server.requests().last().header("user-agent"), QByteArray("Zelvonet/1.0 (sub-client)"));
        // Opening again loads the list from the store, so the comparison shows that each field
        // survives being saved and not only that memory holds it.
        f.open();
        QCOMPARE(f.subscriptions->state().size(), 1);
        QCOMPARE(f.subscriptions->state().first(), *added.value);
    }

    // Bodies are decoded in kept memory: the text must be what QString::fromUtf8 gives, and a
    // later, larger body must not write over the config texts of an earlier one.
    void bodiesDecodedLikeFromUtf8_data()
    {
        QTest::addColumn<QByteArray>("body");
        const QByteArray link = vless(QStringLiteral("10.6.0.1"), QStringLiteral("Caf\u00e9")).toUtf8();
        // QString::fromUtf8 drops a leading byte order mark. If the decoder kept it, the first
        // link would no longer start with its scheme.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + link;
        // Three kinds of damage: a lead byte followed by an ordinary character, a three-byte
        // sequence ended by the newline, and a four-byte one cut off by the end of the body. The
        // last shows that decoding does not read past the data.
        QTest::newRow("broken sequences in a name") << link + "\xC3\x28\xE2\x82" + "\n" + link + "\xF0\x9F\x98";
        // A continuation byte without a lead, then a two-byte spelling of a character that fits in
        // one. Each must turn into the same replacement characters that fromUtf8 produces.
        QTest::newRow("lone continuation and overlong bytes") << link + "\x80\xC0\xAF\n" + link;
        // A character of four bytes becomes two UTF-16 units, a surrogate pair, so the output
        // length does not follow from counting characters.
        QTest::newRow("four-byte characters") << link + "\xF0\x9F\x98\x80";
        QTest::newRow("one JSON outbound") << QByteArray(R"({"type":"vless","tag":"J","server":"10.6.0.2","server_port":443,"uuid":"11111111-2222-3333-4444-555555555555"})");
    }
    void bodiesDecodedLikeFromUtf8()
    {
        QFETCH(QByteArray, body);
        LibraryFixture f(QStringLiteral("decoded"));
        m_server.setReply("/small", Reply::text(body));
        QByteArray large;
        // Gives 400 distinct links, with i / 200 and i % 200 as the last two numbers: i = 250
        // yields 10.7.1.50. The result is far larger than any of the small bodies.
        for (int i = 0; i < 400; ++i)
            large += vless(QStringLiteral("10.7.%1.%2").arg(i / 200).arg(i % 200), QStringLiteral("L%1").arg(i)).toUtf8() + '\n';
        m_server.setReply("/large", Reply::text(large));
        // The expected texts go through the same parser after a plain fromUtf8, so a difference
        // can only come from how the controller's side decoded or kept the bytes.
        const QStringList expected = ConfigParser::subscriptionTexts(QString::fromUtf8(body), SubscriptionsController::kMaxConfigs);
        // Guards the comparison: two empty lists would be equal and the row would prove nothing.
        QVERIFY(!expected.isEmpty());

        const auto small = await(f.subscriptions->add(QStringLiteral("Small"), m_server.origin() + QStringLiteral("/small")));
        QVERIFY2(small.ok(), qPrintable(small.error));
        QCOMPARE(small.value->configUris, expected);
        // Two rounds, so that memory kept from the first large body is also used after the second
        // one has been read, while the small texts must still be intact.
        for (int round = 0; round < 2; ++round) {
            const auto big = await(f.subscriptions->add(QStringLiteral("Large %1").arg(round), m_server.origin() + QStringLiteral("/large")));
            QVERIFY2(big.ok(), qPrintable(big.error));
            QCOMPARE(big.value->configUris.size(), 400);
        }
        // Compares the earlier result once more. Texts that still pointed into the decoding memory
        // would now show parts of the large body.
        QCOMPARE(small.value->configUris, expected);
        const QList<Subscription> stored = f.subscriptions->state();
        // Looked up by id and not by position, since a newly added subscription goes to the front
        // of the list and the small one has moved.
        const auto it = std::find_if(stored.begin(), stored.end(), [&](const Subscription &s) { return s.id == small.value->id; });
        QVERIFY(it != stored.end());
        QCOMPARE(it->configUris, expected);
    }

    void failedFetches_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error"); // prefix of the error text
        QTest::newRow("404") << QStringLiteral("/missing") << QStringLiteral("HTTP 404");
        QTest::newRow("500") << QStringLiteral("/broken") << QStringLiteral("HTTP 500");
        QTest::newRow("header repeated") << QStringLiteral("/twice") << QStringLiteral("more than one subscription-userinfo");
        QTest::newRow("body over the cap") << QStringLiteral("/huge") << QStringLiteral("response larger than");
        QTest::newRow("redirect loop") << QStringLiteral("/loop") << QStringLiteral("too many redirects");
        // The default-constructed prefix matches any error text, so this row fixes only that the
        // fetch fails, not how the network error is worded.
        QTest::newRow("connection closed") << QStringLiteral("/close") << QString();
        // Incomplete and unbounded answers: none of them may replace what the subscription holds.
        QTest::newRow("body shorter than its length") << QStringLiteral("/short") << QStringLiteral("response cut off");
        QTest::newRow("gzip body that does not inflate") << QStringLiteral("/badgzip") << QStringLiteral("response cut off");
        QTest::newRow("gzip body cut short") << QStringLiteral("/shortgzip") << QStringLiteral("response cut off");
        QTest::newRow("gzip body inflating past the cap") << QStringLiteral("/gzipbomb") << QStringLiteral("response larger than 1000 bytes");
        QTest::newRow("endless chunked body") << QStringLiteral("/endless") << QStringLiteral("response larger than 1000 bytes");
        QTest::newRow("headers over 64 KiB") << QStringLiteral("/bigheaders") << QStringLiteral("response headers larger than 65536 bytes");
        QTest::newRow("one byte at a time") << QStringLiteral("/trickle") << QStringLiteral("no complete response within 2 s");
    }
    void failedFetches()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        SubscriptionClient::Options options;
        // Low limits make the failures quick to reach. The two-link body of "/ok" has to stay
        // under these 1000 bytes, as the setup of each row depends on it being accepted.
        options.maxBodyBytes = 1000;
        options.overallTimeout = std::chrono::milliseconds(2000);
        LibraryFixture f(QStringLiteral("fail"), options);
        const QByteArray body = lines(m_links);
        const QByteArray ok200 = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        // Promises 500 bytes, sends at most 32 and ends, so the client can notice the loss only by
        // comparing with Content-Length.
        m_server.setReply("/short", Reply::verbatim(ok200 + "Content-Length: 500\r\n\r\n" + body.left(32)));
        const QByteArray gzip = gzipped(body);
        // The length is exact, 10 header bytes plus 30 of filler, so the transfer itself is
        // complete and the failure has to come from inflating.
        m_server.setReply("/badgzip", Reply::verbatim(ok200 + "Content-Encoding: gzip\r\nContent-Length: 40\r\n\r\n"
                                                      + gzip.left(10) + QByteArray(30, 'x')));
        const QByteArray half = gzip.left(gzip.size() / 2);
        // The length given is that of the half which is sent. HTTP sees a complete body; only the
        // unfinished gzip data tells that something is missing.
        m_server.setReply("/shortgzip", Reply::verbatim(ok200 + "Content-Encoding: gzip\r\nContent-Length: "
                                                        + QByteArray::number(half.size()) + "\r\n\r\n" + half));
        // 100000 equal bytes compress to well under the 1000-byte limit, so the limit has to count
        // inflated bytes to stop this reply.
        Reply bomb = Reply::text(gzipped(QByteArray(100000, '\n')));
        bomb.headers.append({QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("gzip")});
        m_server.setReply("/gzipbomb", bomb);
        Reply endless = Reply::verbatim(ok200 + "Transfer-Encoding: chunked\r\n\r\n");
        // The chunk size is hexadecimal: 4000 is 16384, the number of bytes that follow. No final
        // zero-length chunk is part of it, so the body has no end the client could wait for.
        endless.endless = "4000\r\n" + QByteArray(16384, 'a') + "\r\n";
        m_server.setReply("/endless", endless);
        QByteArray bigHeaders = ok200;
        // 70 headers with 1000-byte values come to more than 70000 bytes, above the limit of
        // 65536, while the body after them would be acceptable.
        for (int i = 0; i < 70; ++i)
            bigHeaders += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(1000, 'h') + "\r\n";
        m_server.setReply("/bigheaders", Reply::verbatim(bigHeaders + "Content-Length: " + QByteArray::number(body.size())
                                                         + "\r\n\r\n" + body));
        Reply trickle = Reply::text(body);
        // At one byte every 50 ms, two seconds are enough for only about 40 bytes. Data keeps
        // arriving all the time, so a limit on silence would not end this fetch; the overall
        // timeout has to.
        trickle.trickleMs = 50;
        m_server.setReply("/trickle", trickle);
        m_server.setReply("/ok", withUserinfo(lines(m_links), "upload=1; download=2; total=10; expire=5"));
        m_server.setReply("/broken", Reply::text("oops", 500));
        Reply twice = withUserinfo(lines(m_links), "total=10");
        // Spelled with other capitals than the first one. Header names are case-insensitive in
        // HTTP, so the two count as a repeat, and neither total may be picked.
        twice.headers.append({QByteArrayLiteral("Subscription-Userinfo"), QByteArrayLiteral("total=20")});
        m_server.setReply("/twice", twice);
        // One byte over the limit of 1000, sent plainly with nothing compressed.
        m_server.setReply("/huge", Reply::text(QByteArray(1001, 'a')));
        Reply loop;
        loop.status = 302;
        // The address leads back to itself, so the chain can end only through the limit on the
        // number of redirects.
        loop.headers.append({QByteArrayLiteral("Location"), QByteArrayLiteral("/loop")});
        m_server.setReply("/loop", loop);
        m_server.setReply("/close", Reply::closeConnection());

        const auto added = await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/ok")));
        QVERIFY(added.ok());
        const Subscription before = f.subscriptions->state().first();
        // Makes the stored list differ from what the server sent. A failed refresh must then keep
        // the user's edit too, and not merely fall back to the fetched texts.
        await(f.subscriptions->updateConfigUri(before.id, 0, QStringLiteral("edited")));
        const Subscription edited = f.subscriptions->state().first();

        // A subscription whose fetch fails is not added; every failure comes within the limits.
        QElapsedTimer clock;
        clock.start();
        const auto notAdded = await(f.subscriptions->add(QStringLiteral("T"), m_server.origin() + path));
        QVERIFY(!notAdded.ok());
        QVERIFY2(notAdded.error.startsWith(error), qPrintable(notAdded.error));
        // Allows 5 seconds for a timeout of 2, which leaves room for a slow machine but still
        // catches a fetch that hangs.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(f.subscriptions->state().size(), 1);

        // A failed refresh leaves the subscription as it was, in memory and in the store.
        const auto refreshed = await(f.subscriptions->updateUrl(before.id, m_server.origin() + path));
        QVERIFY(!refreshed.ok());
        // Adding and refreshing report the same reason for the same reply, so the prefix checked
        // above holds for both.
        QCOMPARE(refreshed.error, notAdded.error);
        Subscription expected = edited;
        expected.url = m_server.origin() + path;
        QCOMPARE(f.subscriptions->state().first(), expected);
        f.open();
        QCOMPARE(f.subscriptions->state().first(), expected);
    }

    // A compressed body is read whole when it is whole; the request asks for compression.
    void compressedBody()
    {
        LibraryFixture f(QStringLiteral("gzip"));
        Reply r = Reply::text(gzipped(lines(m_links)));
        r.headers.append({QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("gzip")});
        m_server.setReply("/gz", r);
        const auto added = await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/gz")));
        QVERIFY2(added.ok(), qPrintable(added.error));
        QCOMPARE(added.value->configUris, m_links);
        // Without this the test could pass although the client never offers gzip, because the
        // server here compresses whether it is asked to or not.
        QVERIFY(m_server.requests().last().header("accept-encoding").contains("gzip"));
    }

    // More configs than one subscription may bring fails the fetch and changes nothing.
    void tooManyConfigs()
    {
        LibraryFixture f(QStringLiteral("many"));
        m_server.setReply("/few", Reply::text(lines(m_links)));
        const QByteArray one = m_links[0].toUtf8() + '\n';
        // One more than kMaxConfigs, so 100001 lines. Encoding them as base64 means the count has
        // to be checked on the decoded bundle.
        m_server.setReply("/many", Reply::text(one.repeated(SubscriptionsController::kMaxConfigs + 1).toBase64()));
        const auto added = await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/few")));
        QVERIFY(added.ok());
        const Subscription before = f.subscriptions->state().first();
        const auto refreshed = await(f.subscriptions->updateUrl(before.id, m_server.origin() + QStringLiteral("/many")));
        QVERIFY(!refreshed.ok());
        QCOMPARE(refreshed.error, QStringLiteral("the subscription holds more than 100000 configs"));
        // Only the configs and the update time are compared, because updateUrl has already stored
        // the new address and the whole subscription would differ.
        QCOMPARE(f.subscriptions->state().first().configUris, before.configUris);
        QCOMPARE(f.subscriptions->state().first().updatedAt, before.updatedAt);
    }

    // A complete reply without a config never replaces what the subscription holds: on a
    // filtered network it may be all the user can connect through.
    void emptyReplyKeepsTheList_data()
    {
        QTest::addColumn<Reply>("reply");
        // A login page is a complete reply with status 200, so nothing about the transfer gives it
        // away; only the lack of configs does.
        Reply portal = Reply::text("<!DOCTYPE html><html><head><title>Sign in</title></head><body><form action=\"/login\">"
                                   "<input name=\"user\"></form></body></html>");
        portal.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/html")});
        QTest::newRow("captive portal page") << portal;
        QTest::newRow("empty body") << Reply::text(QByteArray());
        QTest::newRow("error text with status 200") << Reply::text("error: account suspended");
    }
    void emptyReplyKeepsTheList()
    {
        QFETCH(Reply, reply);
        LibraryFixture f(QStringLiteral("emptyreply"));
        m_server.setReply("/keep", withUserinfo(lines(m_links), "upload=1; download=2; total=10; expire=5"));
        const auto added = await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/keep")));
        QVERIFY(added.ok());
        const Subscription before = f.subscriptions->state().first();
        // Created after the add and before the refresh, so the single signal counted below belongs
        // to the refresh.
        QSignalSpy failed(f.subscriptions.get(), &SubscriptionsController::refreshFailed);
        // Replaces the reply under the same path: the subscription keeps its address while the
        // server's answer changes, and refresh can be used instead of updateUrl.
        m_server.setReply("/keep", reply);
        const auto refreshed = await(f.subscriptions->refresh(before.id));
        QVERIFY(!refreshed.ok());
        QCOMPARE(refreshed.error, QStringLiteral("no configs in the reply"));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), before.id);
        // The whole subscription is compared, so usage figures from the first reply must stay as
        // well, though the new reply carries no usage header.
        QCOMPARE(f.subscriptions->state().first(), before);
        f.open();
        QCOMPARE(f.subscriptions->state().first(), before);
    }

    // The same through the command line: `sub refresh` and `refresh --force` fail with the
    // reason and the stored configs stay.
    void emptyReplyFailsTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("command"); // "ID" stands for the subscription's id
        QTest::newRow("sub refresh") << QStringList{QStringLiteral("sub"), QStringLiteral("refresh"), QStringLiteral("ID")};
        QTest::newRow("refresh --force") << QStringList{QStringLiteral("refresh"), QStringLiteral("--force")};
    }
    void emptyReplyFailsTheCommandLine()
    {
        QFETCH(QStringList, command);
        // Each row gets its own directory, named after the row with spaces turned into dashes, so
        // the subscription added by one row is not listed in the other.
        const QString dataHome = freshDir(QStringLiteral("cli-empty-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        // Nothing listens on the configs' port: the pings of a forced refresh stay on loopback.
        const quint16 port = refusingPort();
        const QStringList links{vless(QStringLiteral("127.0.0.1"), QStringLiteral("One"), port),
                                vless(QStringLiteral("127.0.0.1"), QStringLiteral("Two"), port)};
        // A path per row, since the server outlives the row and would otherwise still hold the
        // sign-in page from the row before.
        const QByteArray path = "/cli-" + QByteArray(QTest::currentDataTag()).replace(' ', '-');
        m_server.setReply(path, Reply::text(lines(links)));
        const CliRun add = runCliServing(dataHome, {QStringLiteral("sub"), QStringLiteral("add"), QStringLiteral("S"),
                                                    m_server.origin() + QString::fromLatin1(path)});
        QVERIFY2(add.code == 0, add.err.constData());
        const auto addedJson = parseJson(QString::fromUtf8(add.out));
        QVERIFY(addedJson && addedJson->is_object());
        // The id is taken from what the add printed, as the later command needs it and the test
        // has no other way to know it.
        const QString id = fromStd((*addedJson)["id"].get<std::string>());

        m_server.setReply(path, Reply::text("<html><body>Please sign in</body></html>"));
        // Puts the real id in place of the marker. The match is case-sensitive and "refresh
        // --force" holds no "ID", so that command goes through unchanged.
        command.replaceInStrings(QStringLiteral("ID"), id);
        const CliRun failed = runCliServing(dataHome, command);
        QCOMPARE(failed.code, 1);
        QVERIFY2(failed.err.contains("no configs in the reply"), failed.err.constData());

        // A third process lists the subscriptions, so what it prints comes from the data directory
        // and not from the memory of the failed command.
        const CliRun list = runCliServing(dataHome, {QStringLiteral("sub"), QStringLiteral("list")});
        QCOMPARE(list.code, 0);
        const auto listed = parseJson(QString::fromUtf8(list.out));
        QVERIFY(listed && listed->is_array() && listed->size() == 1);
        QStringList kept;
        for (const OJson &u : (*listed)[0]["configUris"])
            kept << fromStd(u.get<std::string>());
        QCOMPARE(kept, links);
        // An unchanged time shows that the failed refresh was not recorded as an update.
        QCOMPARE((*listed)[0]["updatedAt"], (*addedJson)["updatedAt"]);
    }

    // All subscriptions together hold at most kMaxTotalConfigs configs: an add or a refresh
    // that would go over fails with the reason and changes nothing.
    void overallCap_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<int>("served");
        QTest::addColumn<bool>("ok");
        // Stored: 190,000 configs in one subscription and 5,000 in the one refreshed.
        QTest::newRow("refresh up to the cap") << false << 10000 << true;
        // A refresh replaces the 5000 old configs, so they do not count: 190000 + 10001 = 200001
        // is one over, while 10000 in the row above comes to exactly 200000.
        QTest::newRow("refresh one over the cap") << false << 10001 << false;
        QTest::newRow("add up to the cap") << true << 5000 << true;
        // An add comes on top of both stored subscriptions: 195000 + 5001 = 200001. With 5000 the
        // total is 200000, which is still allowed.
        QTest::newRow("add one over the cap") << true << 5001 << false;
    }
    void overallCap()
    {
        QFETCH(bool, adding);
        QFETCH(int, served);
        QFETCH(bool, ok);
        LibraryFixture f(QStringLiteral("overallcap"));
        const QString url = m_server.origin() + QStringLiteral("/capped");
        const QList<Subscription> stored{storedSubscription(QStringLiteral("big"), QStringLiteral("http://127.0.0.1:1/big"), 190000),
                                         storedSubscription(QStringLiteral("small"), url, 5000)};
        // Writing the record and then opening puts 195000 configs in place without fetching them.
        // The order matters, because the list is read from the store on opening.
        f.writeRecord(StorageKeys::subscriptions, subscriptionRecord(stored));
        f.open();
        // Repeats one link, which works as a count because duplicates are kept. Each copy ends in
        // a newline, so the body also ends in one.
        m_server.setReply("/capped", Reply::text((m_links[0].toUtf8() + '\n').repeated(served)));
        const auto outcome = adding ? await(f.subscriptions->add(QStringLiteral("new"), url))
                                    : await(f.subscriptions->refresh(QStringLiteral("small")));
        QCOMPARE(outcome.ok(), ok);
        QList<Subscription> expected = stored;
        if (ok) {
            QCOMPARE(outcome.value->configUris.size(), served);
            // A new subscription goes to the front of the list, while a refreshed one keeps its
            // position, here index 1 after "big".
            if (adding)
                expected.prepend(*outcome.value);
            else
                expected[1] = *outcome.value;
        } else {
            QCOMPARE(outcome.error, QStringLiteral("the subscriptions together would hold more than 200000 configs"));
        }
        // On failure expected is still the stored list, so this also checks that a refused add
        // left no entry behind and a refused refresh kept the old 5000.
        QCOMPARE(f.subscriptions->state(), expected);
        f.open();
        QCOMPARE(f.subscriptions->state().size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(f.subscriptions->state()[i].configUris.size(), expected[i].configUris.size());
    }

    void redirects()
    {
        LibraryFixture f(QStringLiteral("redirects"));
        m_server.setReply("/sub", Reply::text(lines(m_links)));
        // Builds a chain of five redirects, /hop1 to /hop5, with the last leading to /sub. Odd
        // hops answer 301 and even ones 307, so both kinds are followed.
        for (int i = 1; i <= 5; ++i) {
            Reply hop;
            hop.status = i % 2 ? 301 : 307;
            hop.headers.append({QByteArrayLiteral("Location"), i == 5 ? QByteArray("/sub") : QByteArray("/hop") + QByteArray::number(i + 1)});
            m_server.setReply("/hop" + QByteArray::number(i), hop);
        }
        const auto five = await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/hop1")));
        QVERIFY2(five.ok(), qPrintable(five.error));
        QCOMPARE(five.value->configUris.size(), 2);
        // The address stays the one the user gave.
        QCOMPARE(five.value->url, m_server.origin() + QStringLiteral("/hop1"));
        const auto six = await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/hop0")));
        QVERIFY(!six.ok()); // /hop0 is unknown: 404
    }

    void secureRedirectNeverDowngrades()
    {
        TestCa ca;
        const TestCa::Leaf leaf = ca.issue({}, {QStringLiteral("127.0.0.1")});
        TestHttpServer tls;
        QVERIFY(tls.listenTls(leaf.certificate, leaf.key));
        Reply down;
        down.status = 302;
        down.headers.append({QByteArrayLiteral("Location"), (m_server.origin() + QStringLiteral("/sub")).toUtf8()});
        tls.setReply("/down", down);
        tls.setReply("/sub", Reply::text(lines(m_links)));
        // The plain address would serve a good list, so following the redirect would succeed. The
        // failure below can then only come from refusing to leave https.
        m_server.setReply("/sub", Reply::text(lines(m_links)));
        SubscriptionClient::Options options;
        options.caCertificates = {ca.certificate()};
        LibraryFixture f(QStringLiteral("downgrade"), options);
        // Shows first that a direct TLS fetch works. Otherwise a certificate problem would also
        // make the second add fail and pass for a refused redirect.
        const auto direct = await(f.subscriptions->add(QStringLiteral("S"), tls.origin() + QStringLiteral("/sub")));
        QVERIFY2(direct.ok(), qPrintable(direct.error));
        const int plainRequests = m_server.requestCount();
        const auto refused = await(f.subscriptions->add(QStringLiteral("S"), tls.origin() + QStringLiteral("/down")));
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error.contains(QStringLiteral("https")), qPrintable(refused.error));
        // No further plain request arrived, so the redirect was refused before anything was sent
        // over http, and not after reading the answer.
        QCOMPARE(m_server.requestCount(), plainRequests);
    }

    void onlyWebAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("qrc") << QStringLiteral("qrc:/qt-project.org/qmldir");
        // This address carries a link inside itself. It must be refused by its scheme, not read as
        // a body that needs no network.
        QTest::newRow("data") << QStringLiteral("data:text/plain,vless://x@h:1");
        QTest::newRow("no scheme") << QStringLiteral("/etc/hosts");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/sub");
    }
    void onlyWebAddressesAreFetched()
    {
        QFETCH(QString, url);
        LibraryFixture f(QStringLiteral("schemes"));
        const auto added = await(f.subscriptions->add(QStringLiteral("S"), url));
        QVERIFY(!added.ok());
        QCOMPARE(added.error, QStringLiteral("only http and https addresses can be fetched"));
    }

    void refreshUsage_data()
    {
        QTest::addColumn<QByteArray>("header"); // "" = no header
        QTest::addColumn<QString>("expected");  // used total expire
        QTest::newRow("new values replace") << QByteArray("upload=5; download=5; total=50; expire=9") << QStringLiteral("10 50 9");
        // Values are merged one by one: the first fetch left used 1 + 2 = 3, total 10 and expiry
        // 5, and total=70 replaces only the middle one.
        QTest::newRow("missing value keeps the old one") << QByteArray("total=70") << QStringLiteral("3 70 5");
        // A header without any known key reads as no usage information, so all three values are
        // cleared, just as when the header is missing.
        QTest::newRow("unknown key clears") << QByteArray("plan=1") << QStringLiteral("- - -");
        QTest::newRow("no header clears") << QByteArray() << QStringLiteral("- - -");
    }
    void refreshUsage()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, expected);
        LibraryFixture f(QStringLiteral("usage"));
        m_server.setReply("/u", withUserinfo(lines(m_links), "upload=1; download=2; total=10; expire=5"));
        const auto added = await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/u")));
        QVERIFY(added.ok());
        // The second reply brings one link instead of two, so the test also sees that a successful
        // refresh replaces the whole config list.
        m_server.setReply("/u", header.isEmpty() ? Reply::text(lines({m_links[0]})) : withUserinfo(lines({m_links[0]}), header));
        const auto refreshed = await(f.subscriptions->refresh(added.value->id));
        QVERIFY2(refreshed.ok(), qPrintable(refreshed.error));
        auto text = [](const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("-"); };
        const Subscription &s = f.subscriptions->state().first();
        QCOMPARE(QStringLiteral("%1 %2 %3").arg(text(s.usedBytes), text(s.totalBytes), text(s.expireEpoch)), expected);
        QCOMPARE(s.configUris, QStringList{m_links[0]});
        // Refreshing an id that is not in the list gives a failed result, not a wait that never
        // ends.
        QVERIFY(!await(f.subscriptions->refresh(QStringLiteral("nope"))).ok());
    }

    void updateConfigUri()
    {
        LibraryFixture f(QStringLiteral("edituri"));
        m_server.setReply("/e", Reply::text(lines(m_links)));
        const auto added = await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/e")));
        QVERIFY(added.ok());
        const QString id = added.value->id;
        // Index 1 is the last valid one and its text is stored trimmed. The calls after it use an
        // index just past the end, a negative index and an unknown id; each must leave the list as
        // it is.
        await(f.subscriptions->updateConfigUri(id, 1, QStringLiteral("  edited  ")));
        await(f.subscriptions->updateConfigUri(id, 2, QStringLiteral("ignored")));
        await(f.subscriptions->updateConfigUri(id, -1, QStringLiteral("ignored")));
        await(f.subscriptions->updateConfigUri(QStringLiteral("other"), 0, QStringLiteral("ignored")));
        QCOMPARE(f.subscriptions->state().first().configUris, (QStringList{m_links[0], QStringLiteral("edited")}));
        f.open();
        QCOMPARE(f.subscriptions->state().first().configUris, (QStringList{m_links[0], QStringLiteral("edited")}));
        // The next successful fetch replaces the edit.
        QVERIFY(await(f.subscriptions->refresh(id)).ok());
        QCOMPARE(f.subscriptions->state().first().configUris, m_links);
    }

    void backupMergeSkipsKnownUrls()
    {
        LibraryFixture f(QStringLiteral("merge"));
        m_server.setReply("/m", Reply::text(lines(m_links)));
        const auto added = await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/m")));
        QVERIFY(added.ok());
        // The entries mix good and bad cases: an address already present, one repeated within the
        // backup, an item without an address, a number in place of an object, a fractional count,
        // a null count, two schemes that cannot be fetched, and an id already taken.
        const OJson items = *parseJson(QStringLiteral(
            "[{\"name\":\"known\",\"url\":\"%1/m\"},{\"name\":\"new\",\"url\":\"http://127.0.0.1:1/a\",\"configUris\":[\"x\"],\"totalBytes\":5.9},"
            "{\"name\":\"again\",\"url\":\"http://127.0.0.1:1/a\"},{\"name\":\"no url\"},7,"
            "{\"name\":\"second\",\"url\":\"http://127.0.0.1:1/b\",\"usedBytes\":null},"
            "{\"name\":\"local file\",\"url\":\"file:///etc/passwd\"},{\"name\":\"ftp\",\"url\":\"ftp://127.0.0.1/x\"},"
            "{\"id\":\"%2\",\"name\":\"same id\",\"url\":\"https://127.0.0.1:1/c\"}]").arg(m_server.origin(), added.value->id));
        const int before = m_server.requestCount();
        const BackupMerge merged = await(f.subscriptions->importBackup(items));
        // Added are "new", "second" and "same id". A null usedBytes does not keep an entry out.
        QCOMPARE(merged.added, 3);
        QStringList skipped;
        for (const auto &s : merged.skipped)
            skipped << s.kind + QLatin1Char(':') + s.name;
        // Only the entries with a scheme that cannot be fetched are reported. Known or repeated
        // addresses and unusable items are passed over without a mention.
        QCOMPARE(skipped, (QStringList{QStringLiteral("subscription:local file"), QStringLiteral("subscription:ftp")}));
        QCOMPARE(m_server.requestCount(), before); // nothing fetched
        const QList<Subscription> &list = f.subscriptions->state();
        QCOMPARE(list.size(), 4);
        // Imported subscriptions go in front of the existing ones and keep the order they had in
        // the backup, so "S" ends up last.
        QCOMPARE(list[0].name, QStringLiteral("new"));
        QCOMPARE(list[0].configUris, QStringList{QStringLiteral("x")});
        // The fraction is cut off, not rounded: 5.9 is read as 5.
        QCOMPARE(list[0].totalBytes, std::optional<qint64>(5));
        QCOMPARE(list[1].name, QStringLiteral("second"));
        // An id already in use by another subscription is replaced, so the two stay apart.
        QCOMPARE(list[2].name, QStringLiteral("same id"));
        QVERIFY(list[2].id != added.value->id);
        QCOMPARE(list[3].name, QStringLiteral("S"));
        // Removal goes by id, so it would also have taken "same id" if the import had kept the id
        // from the backup.
        await(f.subscriptions->remove(added.value->id));
        QCOMPARE(f.subscriptions->state().size(), 3);
        QCOMPARE(f.subscriptions->state()[2].name, QStringLiteral("same id"));
        QCOMPARE(await(f.subscriptions->importBackup(items)).added, 1); // "known" is gone now
    }

    // A stored subscription that cannot be read stays as it was stored, through every change of
    // the list; the others are used.
    void unreadableItemIsKeptAsStored()
    {
        LibraryFixture f(QStringLiteral("badrecord"));
        // Has to exist before open(), because the restore message checked below is logged while
        // the stored list is read.
        LogCapture log;
        // The byte count is a string instead of a number, which is what makes this item
        // unreadable.
        const QString bad = QStringLiteral("{\"id\":\"bad\",\"url\":\"u\",\"usedBytes\":\"12\"}");
        f.writeRecord(StorageKeys::subscriptions, *parseJson(QStringLiteral(
            "{\"items\":[{\"id\":\"ok\",\"url\":\"http://127.0.0.1:1/ok\"},%1]}").arg(bad)));
        f.open();
        QCOMPARE(f.subscriptions->state().size(), 1);
        QCOMPARE(f.subscriptions->state().first().id, QStringLiteral("ok"));
        QCOMPARE(log.linesStartingWith(QStringLiteral("[subs] restore FAILED")).size(), 1);
        // Rename, import and remove each change the list. If one of them wrote back only the
        // readable subscriptions, the bad item would be missing from the record read below.
        await(f.subscriptions->rename(QStringLiteral("ok"), QStringLiteral("renamed")));
        await(f.subscriptions->importBackup(*parseJson(QStringLiteral("[{\"url\":\"http://127.0.0.1:1/new\"}]"))));
        await(f.subscriptions->remove(QStringLiteral("ok")));
        const OJson items = (*f.readRecord(StorageKeys::subscriptions))["items"];
        // Two items remain: the imported one and the unreadable one. The latter is in the record
        // though the controller's state does not show it.
        QCOMPARE(items.size(), size_t(2));
        QCOMPARE(items[0]["url"], "http://127.0.0.1:1/new");
        // Compares the written-out JSON, so the item must come back with its string value and
        // without any fields filled in by a reader.
        QCOMPARE(dumpJson(items[1]), dumpJson(*parseJson(bad)));
        for (const QString &line : log.lines())
            QVERIFY(!line.contains(QStringLiteral("127.0.0.1")));
    }

    void noUrlInLogs()
    {
        LibraryFixture f(QStringLiteral("logs"));
        LogCapture log;
        m_server.setReply("/secret-token", Reply::text(lines(m_links)));
        QVERIFY(await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/secret-token"))).ok());
        f.open();
        // Shows that the capture really received messages from this run; with an empty log the
        // loop below would pass without checking anything.
        QVERIFY(!log.linesStartingWith(QStringLiteral("[subs] restored 1")).isEmpty());
        // Neither the path of the address nor a config link may appear in any line, whether it was
        // logged by the add or by the restore.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("secret-token")) && !line.contains(QStringLiteral("vless://")), qPrintable(line));
    }
};

// Provides a main with a core application only: the event loop that the server and await need is
// there, but no display is required.
QTEST_GUILESS_MAIN(TestSubscriptions)
#include "tst_Subscriptions.moc"
