#include "fixtures/TestHelpers.h"
#include "shell/AppVersion.h"
#include "util/Json.h"

#include <QTest>

using namespace zelvo;
using namespace zelvo::test;

class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionIsJson()
    {
        const CliRun r = runCli({QStringLiteral("--version")});
        QCOMPARE(r.code, 0);
        const auto json = parseJson(QString::fromUtf8(r.out));
        QVERIFY(json && json->is_object());
        QCOMPARE(fromStd((*json)["version"].get<std::string>()), appVersion());
        QVERIFY(r.out.endsWith('\n') && r.out.count('\n') == 1);
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("stdoutHas");
        QTest::addColumn<QByteArray>("stderrHas");
        QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("Usage: zelvonet-cli") << QByteArray();
        QTest::newRow("no command") << QStringList{} << 2 << QByteArray("Usage: zelvonet-cli") << QByteArray();
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << QByteArray() << QByteArray("unknown command \"frobnicate\"");
    }

    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, stdoutHas);
        QFETCH(QByteArray, stderrHas);
        const CliRun r = runCli(args);
        QCOMPARE(r.code, code);
        QVERIFY(r.out.contains(stdoutHas));
        QVERIFY(r.err.contains(stderrHas));
        if (!stderrHas.isEmpty())
            QCOMPARE(r.err.count('\n'), 1);
    }

    void appVersionAddsTheBuildNumber()
    {
        QCOMPARE(appVersion(QStringLiteral("1.2.0"), QString()), QStringLiteral("1.2.0"));
        QCOMPARE(appVersion(QStringLiteral("1.2.0"), QStringLiteral("42")), QStringLiteral("1.2.0 (42)"));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_Cli.moc"
