/*
 * Runs the command line program's `strings` command and checks its exit code, output and error
 * text. For a good call the printed JSON is compared with the Strings class linked into this test,
 * so the command and the table cannot drift apart unnoticed. A bad call must leave standard output
 * empty and explain itself in one line on standard error.
 */
#include "fixtures/TestHelpers.h"
#include "l10n/Strings.h"
#include "util/Json.h"

#include <QTest>

using namespace zelvo;
using namespace zelvo::test;

// `zelvonet-cli strings [LANG]`: the table of one language as one JSON object in table order.
class TestStringsCli : public QObject
{
    Q_OBJECT

    static CliRun run(const QStringList &args) { return runCli(QStringList{QStringLiteral("strings")} + args); }

private Q_SLOTS:
    void printsOneLanguage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("locale");
        // Written out for each language instead of being read from Strings, so that a mix-up of
        // languages inside the table itself is noticed.
        QTest::addColumn<QString>("configCount");
        QTest::newRow("default is English") << QStringList{} << "en" << "%s configs";
        QTest::newRow("en") << QStringList{"en"} << "en" << "%s configs";
        QTest::newRow("fa") << QStringList{"fa"} << "fa" << "%s کانفیگ";
        QTest::newRow("ru") << QStringList{"ru"} << "ru" << "%s конфигов";
        QTest::newRow("zh") << QStringList{"zh"} << "zh" << "%s 个配置";
        QTest::newRow("de") << QStringList{"de"} << "de" << "%s Konfigurationen";
        QTest::newRow("es") << QStringList{"es"} << "es" << "%s configuraciones";
    }

    void printsOneLanguage()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, locale);
        QFETCH(QString, configCount);
        const CliRun r = run(args);
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.isEmpty());
        // One newline in all means that the object is not spread over several lines.
        QCOMPARE(r.out.count('\n'), 1);
        const auto json = parseJson(QString::fromUtf8(r.out));
        QVERIFY(json && json->is_object());
        QStringList keys;
        // The keys are gathered in the order in which the parsed object yields them, so the
        // comparison below covers their order as well as their names.
        for (const auto &[key, value] : json->items()) {
            keys << fromStd(key);
            QVERIFY(value.is_string());
        }
        QCOMPARE(keys, Strings::keys());
        // Literal end points: a reordering that changed the output and Strings::keys() alike would
        // pass the comparison above but not these.
        QCOMPARE(keys.first(), QStringLiteral("cancel"));
        QCOMPARE(keys.last(), QStringLiteral("errCouldNotConnect"));
        QCOMPARE(fromStd((*json)["configCount"].get<std::string>()), configCount);
        const Strings strings(locale);
        for (const QString &key : keys)
            QCOMPARE(fromStd((*json)[toStd(key)].get<std::string>()), strings.t(key));
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("stderrHas");
        QTest::newRow("unknown language") << QStringList{"fr"} << QByteArray("unknown language \"fr\"");
        // Language codes must match exactly: the region is not cut off, although "fa" alone is
        // accepted.
        QTest::newRow("locale name") << QStringList{"fa-IR"} << QByteArray("unknown language \"fa-IR\"");
        QTest::newRow("two languages") << QStringList{"en", "fa"} << QByteArray("usage: strings [LANG]");
    }

    void badUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, stderrHas);
        const CliRun r = run(args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(stderrHas), r.err.constData());
        QCOMPARE(r.err.count('\n'), 1);
    }
};

QTEST_GUILESS_MAIN(TestStringsCli)
#include "tst_StringsCli.moc"
