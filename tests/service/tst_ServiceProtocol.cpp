// The framing of the service's socket: however the bytes arrive, the same frames come out, and
// a line past the cap is refused before it is all there.

#include "service/ServiceProtocol.h"

#include <QTest>

using namespace zelvo;
using namespace zelvo::service;

namespace {

// Every frame and error the reader gives for the bytes fed in pieces of `chunk` bytes.
QStringList readAll(const QByteArray &bytes, qsizetype chunk)
{
    FrameReader reader;
    QStringList out;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        reader.append(bytes.mid(at, chunk));
        while (auto frame = reader.next())
            out << (frame->object ? dumpJson(*frame->object) : QStringLiteral("error: ") + frame->error);
    }
    if (reader.midFrame())
        out << QStringLiteral("(unfinished)");
    return out;
}

// A frame of exactly `size` bytes before its '\n'.
QByteArray frameOfSize(qsizetype size)
{
    const QByteArray head = R"({"type":"status","pad":")";
    const QByteArray tail = R"("})";
    return head + QByteArray(size - head.size() - tail.size(), 'a') + tail;
}

} // namespace

class TestServiceProtocol : public QObject
{
    Q_OBJECT

private slots:
    void frames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");

        const QString hello = QStringLiteral(R"({"type":"hello","version":1})");
        const QString stop = QStringLiteral(R"({"type":"stop"})");
        QTest::newRow("two frames") << QByteArray(R"({"type":"hello","version":1})" "\n" R"({"type":"stop"})" "\n")
                                    << QStringList{hello, stop};
        QTest::newRow("CRLF line ends") << QByteArray(R"({"type":"stop"})" "\r\n") << QStringList{stop};
        QTest::newRow("a frame begun, not ended") << QByteArray(R"({"type":"stop"})" "\n" R"({"type":)")
                                                  << QStringList{stop, QStringLiteral("(unfinished)")};
        QTest::newRow("not an object; nothing read after it")
            << QByteArray("[1]\n" R"({"type":"stop"})" "\n") << QStringList{QStringLiteral("error: not a JSON object")};
        QTest::newRow("not JSON") << QByteArray("hello\n") << QStringList{QStringLiteral("error: *")};
        QTest::newRow("empty line") << QByteArray("\n") << QStringList{QStringLiteral("error: *")};
        QTest::newRow("invalid UTF-8 in a string") << QByteArray("{\"type\":\"\xff\"}\n") << QStringList{QStringLiteral("error: *")};
        QTest::newRow("nested too deep") << QByteArray(300, '[') + QByteArray(300, ']') + '\n' << QStringList{QStringLiteral("error: *")};
    }

    // Fed at once, byte by byte, and in pieces that split the frames anywhere: the same result.
    void frames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        for (const qsizetype chunk : {bytes.size(), qsizetype(1), qsizetype(3), qsizetype(7)}) {
            const QStringList got = readAll(bytes, chunk);
            QCOMPARE(got.size(), expected.size());
            for (qsizetype i = 0; i < got.size(); ++i) {
                if (expected[i].endsWith(u'*'))
                    QVERIFY2(got[i].startsWith(expected[i].chopped(1)), qPrintable(got[i]));
                else
                    QCOMPARE(got[i], expected[i]);
            }
        }
    }

    void sizeCap()
    {
        // A frame of the largest size passes, one byte more is refused ...
        QCOMPARE(readAll(frameOfSize(kMaxFrameBytes) + '\n', 64 * 1024).size(), 1);
        QVERIFY(readAll(frameOfSize(kMaxFrameBytes) + '\n', 64 * 1024).constFirst().startsWith(u'{'));
        QVERIFY(readAll(frameOfSize(kMaxFrameBytes + 1) + '\n', 64 * 1024).constFirst().startsWith(QStringLiteral("error:")));

        // ... as soon as the cap is passed, without waiting for the line's end, and what comes
        // after is not read.
        FrameReader reader;
        reader.append(QByteArray(kMaxFrameBytes, 'a'));
        QVERIFY(!reader.next());
        reader.append("a");
        const auto refused = reader.next();
        QVERIFY(refused && !refused->object);
        reader.append(R"({"type":"stop"})" "\n");
        QVERIFY(!reader.next());
    }

    // What the service sends reads back as the client sees it; a status without stats (another
    // user's view) reads as such.
    void replies()
    {
        const VpnStats stats{1, 2, 3, 4};
        const auto own = parseReply(statusReply(VpnState::connected, std::nullopt, true, stats));
        QVERIFY(own && own->type == Reply::Type::status);
        QCOMPARE(own->status.state, VpnState::connected);
        QVERIFY(own->owner && own->hasStats);
        QCOMPARE(own->status.stats, stats);

        const auto other = parseReply(statusReply(VpnState::error, QStringLiteral("errCouldNotConnect"), false, std::nullopt));
        QVERIFY(other && !other->owner && !other->hasStats);
        QCOMPARE(other->status.message, QStringLiteral("errCouldNotConnect"));

        const auto error = parseReply(errorReply(QString::fromLatin1(kErrTunnelInUse), QStringLiteral("in use")));
        QVERIFY(error && error->type == Reply::Type::error);
        QCOMPARE(error->error, QString::fromLatin1(kErrTunnelInUse));

        QString why;
        QVERIFY(!parseReply(OJson{{"type", "status"}, {"state", "flying"}}, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!parseRequest(OJson{{"type", "start"}, {"config", "/etc/passwd"}}, &why));
        QVERIFY(!parseRequest(OJson{{"type", "hello"}}, &why));
        QVERIFY(parseRequest(startRequest(OJson::object())));
    }
};

QTEST_GUILESS_MAIN(TestServiceProtocol)
#include "tst_ServiceProtocol.moc"
