// The profile commands of zelvonet-cli: the output format scripts depend on.
#include "fixtures/TestHelpers.h"
#include "util/Json.h"

#include <QProcess>
#include <QTest>

using namespace zelvo;

namespace {

// The default exit code of -1 matches neither the 0 nor the 2 the tests expect, so a program that
// did not start fails the first comparison.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program once to its end and returns exit code, output and error text together; input
// becomes its standard input.
Run cli(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(test::builtExecutable(QStringLiteral("zelvonet-cli")), args);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    // Closing the channel signals end of input. Without it, a command reading "-" would go on
    // waiting for more text.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class ProfileCliTest : public QObject
{
    Q_OBJECT

private slots:
    void parsePrintsFieldsInOrder();
    void describe();
    void outputs_data();
    void outputs();
    void badUsage_data();
    void badUsage();
};

void ProfileCliTest::parsePrintsFieldsInOrder()
{
    // The argument "-" makes parse take its text from standard input.
    const Run r = cli({QStringLiteral("parse"), QStringLiteral("-")},
                      R"({"type":"vless","tag":"t","server":"s","server_port":1,"z":1,"a":2})");
    QCOMPARE(r.exitCode, 0);
    const std::optional<OJson> j = parseJson(r.out);
    QVERIFY(j && j->is_object());
    QStringList keys;
    // The expected order is not alphabetical, so this relies on OJson iterating in document order;
    // a key-sorting object type would break the test.
    for (auto it = j->begin(); it != j->end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    // Fields the input does not set, such as privateKey, are listed too: the set of keys is fixed.
    // Adding, removing or moving one changes the output and this list.
    QCOMPARE(keys.join(u','),
             QStringLiteral("type,name,server,port,uuid,password,method,alterId,cipher,flow,network,path,host,"
                            "serviceName,mode,tls,sni,alpn,fingerprint,allowInsecure,publicKey,shortId,upMbps,"
                            "downMbps,obfsPassword,congestionControl,udpRelayMode,privateKey,peerPublicKey,"
                            "preSharedKey,addresses,reserved,mtu,keepalive,rawOutbound,uri,hasName"));
    // The original object is kept whole, with the unknown keys z and a in input order. The key
    // comparison above has already shown that rawOutbound exists.
    QCOMPARE(QString::fromStdString((*j)["rawOutbound"].dump()),
             QStringLiteral(R"({"type":"vless","tag":"t","server":"s","server_port":1,"z":1,"a":2})"));
}

void ProfileCliTest::describe()
{
    const Run two = cli({QStringLiteral("describe"), QStringLiteral(" vless://u@example.com:443#n "),
                         QStringLiteral(R"({"type": "vless", "server": "a.b.example.com"})")});
    QCOMPARE(two.exitCode, 0);
    // One line per argument, in argument order, with the host masked: example.com becomes
    // e***e.com and a.b.example.com becomes a.****.com. The spaces around the first link do no
    // harm.
    QCOMPARE(two.out, QStringLiteral(R"({"type":"VLESS","host":"e***e.com"})" "\n"
                                     R"({"type":"JSON","host":"a.****.com"})" "\n"));
    const Run piped = cli({QStringLiteral("describe"), QStringLiteral("-"), QStringLiteral("hello")},
                          "[Interface]\nPrivateKey = k\n[Peer]\nEndpoint = 1.2.3.4:51820\n");
    QCOMPARE(piped.exitCode, 0);
    // Standard input takes the place of the "-" argument, and the port is left out of the masked
    // address. Unrecognised text still gets its own line with type ? and does not change the exit
    // code.
    QCOMPARE(piped.out, QStringLiteral(R"({"type":"WG","host":"1.***.***.4"})" "\n"
                                       R"({"type":"?","host":""})" "\n"));
}

void ProfileCliTest::outputs_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    // Text that cannot be parsed is a normal result, null with exit code 0, and not a usage error.
    // With --list the result is an empty array.
    QTest::newRow("parse nothing") << QStringList{QStringLiteral("parse"), QStringLiteral("nope")} << QStringLiteral("null\n");
    QTest::newRow("parse list empty") << QStringList{QStringLiteral("parse"), QStringLiteral("--list"), QStringLiteral("nope")}
                                     << QStringLiteral("[]\n");
    // The key ignores differences that do not matter: H becomes h, b=2&a=1 is sorted to a=1&b=2,
    // and the remark is dropped. It is printed as a quoted JSON string.
    QTest::newRow("connkey") << QStringList{QStringLiteral("connkey"), QStringLiteral(" vless://u@H:1?b=2&a=1#x ")}
                             << QStringLiteral("\"vless://u@h:1?a=1&b=2\"\n");
    // The missing port reads as 0, which blocks the link, yet the form is still printed and the
    // command succeeds.
    QTest::newRow("manual error")
        << QStringList{QStringLiteral("manual"), QStringLiteral("vless://u@h?security=none")}
        << QStringLiteral(R"({"json":{"type":"VLESS","remark":"","address":"h","port":"0","uuid":"u","security":"none","transport":"tcp"},"link":null,"error":"Port must be 1..65535"})"
                          "\n");
    // The remark stays empty in the form; only the written link falls back to the host, #h.
    QTest::newRow("manual link")
        << QStringList{QStringLiteral("manual"), QStringLiteral("hy2://p@h:1")}
        << QStringLiteral(R"({"json":{"type":"Hysteria2","remark":"","address":"h","port":"1","password":"p","security":"tls","fingerprint":"chrome"},"link":"hysteria2://p@h:1#h","error":null})"
                          "\n");
    // All three keys are present even when there is no form, so a reader need not test for them.
    QTest::newRow("manual nothing") << QStringList{QStringLiteral("manual"), QStringLiteral("tuic://u@h")}
                                    << QStringLiteral(R"({"json":null,"link":null,"error":null})" "\n");
}

void ProfileCliTest::outputs()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    const Run r = cli(args);
    QCOMPARE(r.exitCode, 0);
    // The comparison is exact, including the final newline.
    QCOMPARE(r.out, out);
}

void ProfileCliTest::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("parse without text") << QStringList{QStringLiteral("parse")};
    QTest::newRow("parse two texts") << QStringList{QStringLiteral("parse"), QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("connkey without text") << QStringList{QStringLiteral("connkey")};
    QTest::newRow("describe without text") << QStringList{QStringLiteral("describe")};
    QTest::newRow("manual two texts") << QStringList{QStringLiteral("manual"), QStringLiteral("a"), QStringLiteral("b")};
}

// Wrong arguments give exit code 2, nothing on standard output and one line on standard error, so
// a script can tell them from a null result.
void ProfileCliTest::badUsage()
{
    QFETCH(QStringList, args);
    const Run r = cli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err.count(u'\n'), 1);
}

QTEST_GUILESS_MAIN(ProfileCliTest)
#include "tst_profile_cli.moc"
