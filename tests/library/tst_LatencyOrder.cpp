// Latencies carried across a rebuild of the lists, and the orders the lists are shown in.
#include "library/ConfigOrder.h"
#include "library/LatencyCarry.h"
#include "profiles/ConfigParser.h"

#include <QtTest>

using namespace zelvo;

namespace {

// Configs are written "NAME:HOST=PING" (PING "-" for none): a VLESS link to 10.9.HOST named NAME,
// so two configs share a connection key exactly when they share HOST. A NAME starting with "wg"
// makes a WireGuard config instead, and HOST "info" an information line.
QString textOf(const QString &nameHost)
{
    // For "a:1" the name is "a" and the host part "1", which completes the address 10.9.1.
    const QString name = nameHost.section(QLatin1Char(':'), 0, 0);
    const QString host = nameHost.section(QLatin1Char(':'), 1, 1);
    // Tested before the name, so an information line stays one even if its name starts with "wg".
    if (host == QLatin1String("info"))
        return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@0.0.0.0:443?type=tcp#%1").arg(name);
    // The two-argument arg() fills both places in one pass, so a percent sign in the host part
    // could not be taken for a placeholder.
    if (name.startsWith(QLatin1String("wg")))
        return QStringLiteral("wireguard://cHJpdmF0ZWtleQ==@10.9.%1:51820?publickey=cHVibGlja2V5&address=10.7.0.2/32#%2")
            .arg(host, name);
    // The name appears only in the fragment, so a:1 and z:1 are different texts for the same
    // server, which the lookup tests rely on.
    return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@10.9.%1:443?type=tcp&security=none#%2").arg(host, name);
}

ConfigList configs(const QString &layout)
{
    ConfigList out;
    for (const QString &item : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString nameHost = item.section(QLatin1Char('='), 0, 0);
        const QString ping = item.section(QLatin1Char('='), 1, 1);
        std::optional<qint64> ms;
        // An item without "=" gives an empty ping and is unmeasured, just like "-". "0" passes
        // this test and becomes a real latency of 0.
        if (!ping.isEmpty() && ping != QLatin1String("-"))
            ms = ping.toLongLong();
        out.append(PingedConfig{ConfigEntry(nameHost.section(QLatin1Char(':'), 0, 0), textOf(nameHost)), ms, false});
    }
    return out;
}

// Groups separated by "|", each a list of configs; the group's id is its position.
QList<ConfigGroup> groups(const QString &layout)
{
    QList<ConfigGroup> out;
    // Splitting a blank layout would still give one part, and so one empty group; returning early
    // makes it mean no groups at all.
    if (layout.trimmed().isEmpty())
        return out;
    for (const QString &part : layout.split(QLatin1Char('|'))) {
        ConfigGroup g;
        // The size is read before the append, so ids run "0", "1" and so on.
        g.id = QString::number(out.size());
        g.configs = configs(part);
        out.append(g);
    }
    return out;
}

QString names(const ConfigList &list)
{
    QStringList out;
    for (const PingedConfig &c : list)
        out << c.entry.remark;
    return out.join(QLatin1Char(' '));
}

QString latencies(const ConfigList &list)
{
    QStringList out;
    // A star marks a config whose measurement is in progress: "40*" has a carried latency and is
    // being measured, "-*" has none yet.
    for (const PingedConfig &c : list)
        out << (c.ping ? QString::number(*c.ping) : QStringLiteral("-")) + (c.pinging ? QStringLiteral("*") : QString());
    return out.join(QLatin1Char(' '));
}

// Empty parts are skipped, so an empty column gives an empty list and not one empty word.
QStringList words(const QString &s) { return s.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

} // namespace

// Test bodies build their input with the helpers above and turn results back into short strings,
// so that a row shows input and expected result on one line. Changing the notation in a helper
// therefore changes the meaning of many rows.
class TestLatencyOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One index answers several lookups in turn: the exact text first, the connection key built
    // on the first miss.
    void carried_data()
    {
        // Plain literals in the rows below are stored by QTest as QString, which matches these
        // columns. The expected column has one word for each lookup.
        QTest::addColumn<QString>("groups");
        QTest::addColumn<QString>("imported");
        QTest::addColumn<QString>("lookups"); // NAME:HOST each
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing before") << "" << "" << "a:1" << "-";
        QTest::newRow("same text") << "a:1=40" << "" << "a:1" << "40";
        QTest::newRow("renamed: same server") << "a:1=40" << "" << "z:1" << "40";
        QTest::newRow("another server") << "a:1=40" << "" << "a:2" << "-";
        // a:1 is found by its own text, so its failure is the answer. z:1 matches no text and
        // takes 40 through the key it shares with b:1, and b:1 then finds its own 40.
        QTest::newRow("exact text beats the key, also when it failed") << "a:1=- b:1=40" << "" << "a:1 z:1 b:1" << "- 40 40";
        QTest::newRow("a failure never hides a latency under the key") << "a:1=40 b:1=-" << "" << "z:1" << "40";
        // Both entries share a key, and the later group wins: 55 replaces 40.
        QTest::newRow("the last latency under the key") << "a:1=40 | b:1=55" << "" << "z:1" << "55";
        QTest::newRow("a latency after a failure") << "a:1=- b:1=55" << "" << "z:1" << "55";
        QTest::newRow("imported after groups, same text") << "a:1=40" << "a:1=70" << "a:1" << "70";
        // The imported failure does not overwrite 40 under the key, so z:1 gets 40, while b:1
        // matches its own text exactly and gets the failure.
        QTest::newRow("imported failure keeps the group's latency") << "a:1=40" << "b:1=-" << "z:1 b:1" << "40 -";
        QTest::newRow("zero is a latency") << "a:1=0" << "" << "z:1" << "0";
    }
    void carried()
    {
        QFETCH(QString, groups);
        QFETCH(QString, imported);
        QFETCH(QString, lookups);
        QFETCH(QString, expected);
        // The fetched column named groups hides the helper function here, so the helper is called
        // with its global qualifier. Groups are passed apart from imported configs, whose
        // latencies count as the later ones.
        LatencyIndex index(::groups(groups), configs(imported));
        QStringList actual;
        // The lookups share one index, so an answer must not depend on whether the connection keys
        // were built by an earlier miss.
        for (const QString &nameHost : words(lookups)) {
            const auto ms = index.carried(textOf(nameHost));
            actual << (ms ? QString::number(*ms) : QStringLiteral("-"));
        }
        QCOMPARE(actual.join(QLatin1Char(' ')), expected);
    }

    void withCarried_data()
    {
        // The enum travels through the table as an int, which needs no metatype of its own, and is
        // cast back for the call.
        QTest::addColumn<int>("marking");
        QTest::addColumn<QString>("expected");
        // The renamed x:1 takes 40 from a:1, n:2 has no known server, i:info keeps 5 through its
        // exact text, and d:4 loses its own 99 to the carried 7.
        QTest::newRow("none marked") << int(Marking::none) << "40 - 5 7";
        QTest::newRow("all marked") << int(Marking::all) << "40* -* 5* 7*";
        QTest::newRow("information lines not marked") << int(Marking::measurable) << "40* -* 5 7*";
    }
    void withCarried()
    {
        QFETCH(int, marking);
        QFETCH(QString, expected);
        const QString info = textOf(QStringLiteral("i:info"));
        // The row for information lines depends on this link being recognised as one, so that is
        // established first.
        QVERIFY(ConfigParser::isInfoUri(info));
        LatencyIndex index(groups(QStringLiteral("a:1=40 c:3=9")), configs(QStringLiteral("i:info=5 d:4=7")));
        // A renamed config, a new server, an information line and a config whose own latency the
        // carried one replaces; entries and order are kept.
        const ConfigList rebuilt = zelvo::withCarried(configs(QStringLiteral("x:1 n:2 i:info d:4=99")), index, Marking(marking));
        QCOMPARE(names(rebuilt), QStringLiteral("x n i d"));
        // The rebuilt entry must keep its new text and take over only the latency of a:1.
        QCOMPARE(rebuilt.at(0).entry.uri, textOf(QStringLiteral("x:1")));
        QCOMPARE(latencies(rebuilt), expected);
    }

    void sortedByLatency_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("ascending") << "a:1=30 b:2=10 c:3=20" << "b c a";
        // Measured configs come first, 5 before 10; a and c have no latency and follow in the
        // order they had.
        QTest::newRow("unmeasured last, in their order") << "a:1=- b:2=10 c:3=- d:4=5" << "d b a c";
        QTest::newRow("equal latencies keep their order") << "a:1=10 b:2=10 c:3=5" << "c a b";
        QTest::newRow("zero first") << "a:1=- b:2=3 c:3=0" << "c b a";
        // WireGuard's 90 counts as 45, which falls between 44 and 60.
        QTest::newRow("WireGuard by half its time") << "v:1=60 wg:2=90 u:3=44" << "u wg v";
        // Half of 90 equals v's 45, so the two tie and input order decides.
        QTest::newRow("WireGuard at its estimate ties in order") << "v:1=45 wg:2=90" << "v wg";
        // Half of 0 is raised to 1, which ties with v and leaves wg behind it; u is not WireGuard,
        // so its 0 stays 0 and comes first.
        QTest::newRow("WireGuard estimate at least 1") << "v:1=1 wg:2=0 u:3=0" << "u v wg";
    }
    void sortedByLatency()
    {
        QFETCH(QString, list);
        QFETCH(QString, expected);
        const ConfigList in = configs(list);
        const ConfigList out = zelvo::sortedByLatency(in);
        QCOMPARE(names(out), expected);
        QCOMPARE(out.size(), in.size());
    }

    // The table answers for the characters asked about, whichever string object carries them: a
    // text it has seen, an equal copy, or raw data whose characters change between questions.
    void factsFollowTheText()
    {
        // One table serves the whole test, so later questions meet what earlier ones left in it.
        ConfigFacts facts;
        const QString wg = textOf(QStringLiteral("wg:1"));
        const QString info = textOf(QStringLiteral("i:info"));
        const QString vless = textOf(QStringLiteral("v:2"));
        QVERIFY(facts.isWireguard(wg));
        QVERIFY(!facts.isInfo(wg));
        QVERIFY(facts.isInfo(info));
        QVERIFY(!facts.isWireguard(vless));
        QCOMPARE(facts.connectionKey(vless), connKey(vless));
        // This constructor copies the characters, giving an equal text at a different address.
        QVERIFY(facts.isWireguard(QString(wg.constData(), wg.size())));
        QVERIFY(facts.isInfo(QString(info.constData(), info.size())));

        // One buffer, read in place, holding first a text not asked about yet and then another of
        // the same length.
        const QString first = textOf(QStringLiteral("wg:3"));
        QList<QChar> buffer(first.size(), QLatin1Char(' '));
        std::copy(first.cbegin(), first.cend(), buffer.begin());
        // fromRawData does not copy, so the string reads the buffer itself, which must stay alive
        // and must not be reallocated while such a string is in use.
        QVERIFY(facts.isWireguard(QString::fromRawData(buffer.constData(), buffer.size())));
        // Padding with x or cutting brings the second text to the length of the first. Address and
        // length are then the same for both, and only the characters can tell them apart.
        const QString other = textOf(QStringLiteral("v:1")).leftJustified(first.size(), QLatin1Char('x'), true);
        QCOMPARE(other.size(), first.size());
        std::copy(other.cbegin(), other.cend(), buffer.begin());
        const QString raw = QString::fromRawData(buffer.constData(), buffer.size());
        // The same buffer held a WireGuard link a moment ago, so an answer remembered by address
        // and length would be wrong here.
        QVERIFY(!facts.isWireguard(raw));
        QCOMPARE(facts.connectionKey(raw), connKey(other));
        QVERIFY(facts.isWireguard(wg));
    }

    void inGroupOrder_data()
    {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no order") << "a b c" << "" << "a b c";
        // c and a are taken in the requested order, then b and d follow as they stood.
        QTest::newRow("named first, the rest in their order") << "a b c d" << "c a" << "c a b d";
        QTest::newRow("ids of no group passed over") << "a b" << "gone b other" << "b a";
        QTest::newRow("an id named twice taken once") << "a b" << "b b" << "b a";
        QTest::newRow("no groups") << "" << "a" << "";
    }
    void inGroupOrder()
    {
        QFETCH(QString, ids);
        QFETCH(QString, order);
        QFETCH(QString, expected);
        QList<ConfigGroup> in;
        for (const QString &id : words(ids)) {
            ConfigGroup g;
            g.id = id;
            // The name is derived from the id, so the check below can tell whether a group's other
            // data moved along with its id.
            g.name = id.toUpper();
            in << g;
        }
        QStringList actual;
        for (const ConfigGroup &g : zelvo::inGroupOrder(in, words(order))) {
            QCOMPARE(g.name, g.id.toUpper()); // whole groups move
            actual << g.id;
        }
        QCOMPARE(actual.join(QLatin1Char(' ')), expected);
    }

    void inTextOrder_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("texts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no texts") << "a:1 b:2 c:3" << "" << "a b c";
        QTest::newRow("listed first, the rest in their order") << "a:1 b:2 c:3 d:4" << "c:3 a:1" << "c a b d";
        // z:2 has the server of b:2 but another name, so it matches nothing and only a:1 is moved
        // to the front; matching by server would give "b a".
        QTest::newRow("matched by exact text, not by server") << "a:1 b:2" << "z:2 a:1" << "a b";
        QTest::newRow("texts of no config passed over") << "a:1 b:2" << "q:9 b:2" << "b a";
    }
    void inTextOrder()
    {
        QFETCH(QString, list);
        QFETCH(QString, texts);
        QFETCH(QString, expected);
        QStringList order;
        // The short names are expanded by the same helper that builds the configs, so equal words
        // give identical link texts.
        for (const QString &nameHost : words(texts))
            order << textOf(nameHost);
        QCOMPARE(names(zelvo::inTextOrder(configs(list), order)), expected);
    }
};

QTEST_GUILESS_MAIN(TestLatencyOrder)
#include "tst_LatencyOrder.moc"
