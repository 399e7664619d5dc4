/*
 * Drives the engine command line from outside: each test hands an argument list to runCli, then
 * checks the exit code and the captured output or error text. Accepted calls must return 0 and
 * print JSON that outJson can read; refused ones must return 2. Two tests first write a settings
 * file of their own and pass its path. The tests share only the two constant links, so their order
 * does not matter.
 */
#include "fixtures/TestHelpers.h"
#include "util/Json.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zelvo;
using namespace zelvo::test;

namespace {
const QString kVless = QStringLiteral("vless://b831381d-6324-4d53-ad4f-8cda48b30811@ws.example.com:443?security=tls&type=ws&path=%2Fws&sni=ws.example.com#ws");
const QString kWg = QStringLiteral("wg://cHJpdmF0ZQ==@1.2.3.4:51820?publickey=cGVlcg==&address=10.0.0.2");

OJson outJson(const CliRun &r)
{
    // Output that is not JSON turns into a null value here, so the content checks in the callers
    // cannot succeed on it.
    const auto j = parseJson(QString::fromUtf8(r.out));
    return j ? *j : OJson();
}
} // namespace

class TestEngineCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outboundWithOptions()
    {
        const CliRun r = runCli({"outbound", kVless, "--tag", "t1", "--fragment", "--mux", "smux"});
        QCOMPARE(r.code, 0);
        const OJson o = outJson(r);
        QVERIFY(o["tag"] == OJson("t1"));
        QVERIFY(o["tls"]["fragment"] == OJson(true));
        QVERIFY(o["multiplex"]["protocol"] == OJson("smux"));
        QCOMPARE(r.out.count('\n'), 1); // one compact document
    }

    void outboundOfWireguardIsAnEndpoint()
    {
        const CliRun r = runCli({"outbound", kWg, "--tag", "wg0"});
        QCOMPARE(r.code, 0);
        QVERIFY(outJson(r)["type"] == OJson("wireguard"));
        QVERIFY(outJson(r)["tag"] == OJson("wg0"));
    }

    void buildWithSettingsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"routingMode\":\"smart\",\"mtu\":1400}");
        // The file must be closed before the command runs: buffered bytes reach the disk only
        // then, and the command opens the file by its path.
        f.close();
        const CliRun r = runCli({"build", kVless, "--settings", path});
        QCOMPARE(r.code, 0);
        const OJson c = outJson(r);
        QVERIFY(c["inbounds"][0]["mtu"] == OJson(1400));
        QCOMPARE(c["route"]["rule_set"].size(), size_t(2));
        // Without settings: the defaults (global routing, no MTU).
        const OJson d = outJson(runCli({"build", kVless}));
        QVERIFY(!d["route"].contains("rule_set"));
        QVERIFY(!d["inbounds"][0].contains("mtu"));
    }

    void buildPingKeepsPositions()
    {
        const CliRun r = runCli({"build-ping", kVless, "nonsense", kWg});
        QCOMPARE(r.code, 0);
        // The unreadable second text leaves null at index 1, and the third stays "out_2" instead
        // of moving up to "out_1". A caller can therefore match tags to its texts by position.
        QCOMPARE(dumpJson(outJson(r)["tags"]), QStringLiteral("[\"out_0\",null,\"out_2\"]"));
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("outbound of nonsense") << QStringList{"outbound", "not a link", "--tag", "x"};
        QTest::newRow("outbound without text") << QStringList{"outbound", "--tag", "x"};
        QTest::newRow("tag without value") << QStringList{"outbound", kVless, "--tag"};
        QTest::newRow("unknown option") << QStringList{"build", kVless, "--frobnicate"};
        QTest::newRow("missing settings file") << QStringList{"build", kVless, "--settings", "/nonexistent/settings.json"};
        QTest::newRow("build of nonsense") << QStringList{"build", "nonsense"};
        QTest::newRow("build-ping without texts") << QStringList{"build-ping"};
    }

    void badUsage()
    {
        QFETCH(QStringList, args);
        const CliRun r = runCli(args);
        QCOMPARE(r.code, 2);
        // A refused call leaves standard output empty, so a reader of the JSON never gets half a
        // document; the reason goes to standard error as one line.
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.count('\n'), 1);
    }

    void unreadableSettingsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Well-formed JSON with a string where buildWithSettingsFile writes the number 1400: a
        // value of the wrong type refuses the whole call instead of falling back to the default.
        f.write("{\"mtu\":\"big\"}");
        f.close();
        const CliRun r = runCli({"build", kVless, "--settings", path});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains("settings"));
    }
};

QTEST_GUILESS_MAIN(TestEngineCli)
#include "tst_EngineCli.moc"
