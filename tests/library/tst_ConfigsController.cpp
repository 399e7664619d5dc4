/*
 * Drives a ConfigsController through refreshing, pinging, sorting, caching, ordering and
 * relabelling, and compares the lists it publishes. A LibraryFixture holds the real stores, a
 * local HTTP server plays the subscription provider, and StandInPinger answers from a table in
 * place of network measurements. make() joins these with a clock the tests can move. Most tests
 * fill the stores, await one controller call at a time and read state(), often through the short
 * texts of pings() and uris(). The server and clock are shared between tests, so replies use
 * separate paths and request counts are taken as differences.
 */
#include "LibraryFixture.h"
#include "fixtures/TestHttpServer.h"
#include "library/ConfigsController.h"
#include "l10n/Format.h"
#include "l10n/Strings.h"
#include "profiles/ConfigParser.h"

#include <QtTest>
#include <stdexcept>

using namespace zelvo;
using namespace zelvo::test;

using Reply = TestHttpServer::Reply;

namespace {

// Latencies from a table, answered at once. Can ask the controller to cancel after some results,
// or throw part-way.
class StandInPinger final : public ConfigPinger
{
public:
    QHash<QString, int> latency; // texts without an entry fail
    // Counts calls of pingBatch(), also those that are cancelled or throw later; pingOne() doesn't
    // count. Tests use it to tell whether a refresh pinged at all.
    int batches = 0;
    int cancelAfter = -1; // results before the controller is asked to cancel
    // The index at which the batch throws, which equals the results given before it: with 1, text
    // 0 gets its result and text 1 throws. The loop starts at 0, so -1 never matches.
    int throwAfter = -1;
    // Not owned. make() sets it; without it cancelAfter has no effect.
    ConfigsController *controller = nullptr;
    // Texts in the order they were pinged, from batches and single pings together, and never
    // cleared here.
    QStringList pinged;
    // Awaited after this many results of a batch: the lists changing while it runs.
    int betweenAfter = -1;
    std::function<QCoro::Task<>()> between;

    // The parameters are taken by value, so the coroutine keeps its own texts and callbacks while
    // it is suspended in between().
    QCoro::Task<> pingBatch(QStringList texts, OnResult onResult, ShouldCancel shouldCancel) override
    {
        ++batches;
        for (int i = 0; i < texts.size(); ++i) {
            // Asked before each text, so a cancel takes effect at the next one. With cancelAfter 2
            // and four texts, results 0 and 1 are given, the controller is told to cancel, and the
            // check at index 2 ends the batch.
            if (shouldCancel && shouldCancel())
                co_return;
            if (i == throwAfter)
                throw std::runtime_error("ping engine died");
            pinged << texts[i];
            const auto it = latency.constFind(texts[i]);
            // Results carry the index into the texts of this batch, not a place in the
            // controller's lists; those may have changed by the time a result arrives.
            onResult(i, it == latency.constEnd() ? std::nullopt : std::optional<int>(*it));
            if (i + 1 == cancelAfter && controller)
                controller->cancelRefresh();
            // The one place where a batch suspends. The lists can change here while the remaining
            // texts are still to be answered.
            if (i + 1 == betweenAfter && between)
                co_await between();
        }
    }
    // Gives either a latency or an error text, never both. A text without an entry fails with a
    // fixed message that the pingOne test expects to get back.
    QCoro::Task<Result> pingOne(QString text) override
    {
        pinged << text;
        const auto it = latency.constFind(text);
        if (it == latency.constEnd())
            co_return Result{std::nullopt, QStringLiteral("i/o timeout")};
        co_return Result{*it, std::nullopt};
    }
};

QString wireguard(const QString &host, const QString &name)
{
    // The two-argument arg() fills both places in one pass, so a percent sequence in the host,
    // such as %2, is not taken for a placeholder.
    return QStringLiteral("wireguard://cHJpdmF0ZWtleQ==@%1:51820?publickey=cHVibGlja2V5&address=10.7.0.2/32#%2").arg(host, name);
}

QStringList uris(const ConfigList &list)
{
    QStringList out;
    for (const PingedConfig &c : list)
        out << c.entry.uri;
    return out;
}

// One word per config in list order: the latency or "-", with "*" added while it is being pinged.
// A measured config followed by one still waiting reads "42 -*".
QString pings(const ConfigList &list)
{
    QStringList out;
    for (const PingedConfig &c : list)
        out << (c.ping ? QString::number(*c.ping) : QStringLiteral("-")) + (c.pinging ? QStringLiteral("*") : QString());
    return out.join(QLatin1Char(' '));
}

// Builds the stored form, an object with an items array, so that a test can plant subscriptions
// without the request that add() makes. The stores see them after open().
OJson subscriptionRecord(const QList<Subscription> &subs)
{
    // Made an array explicitly, since a default OJson is null and would stay null for an empty
    // list.
    OJson items = OJson::array();
    for (const Subscription &s : subs)
        items.push_back(s.toJson());
    OJson record = OJson::object();
    record["items"] = items;
    return record;
}

// Changes the lists in one of three ways while a batch runs.
QCoro::Task<> changeLists(QString how, ConfigsController *c, LibraryFixture *f)
{
    if (how == QLatin1String("reorder")) {
        // Built before the await: the compiler mishandles a braced list inside co_await.
        const QStringList order{QStringLiteral("sub_b"), QStringLiteral("sub_a")};
        co_await c->reorderGroupsByIds(order);
    } else if (how == QLatin1String("remove")) {
        // The store changes first and the controller is then told to rebuild its groups, so the
        // batch goes on against lists that no longer hold this subscription's configs.
        co_await f->subscriptions->remove(QStringLiteral("a"));
        co_await c->softRefresh(false);
    } else {
        // Moves the first of the three imported configs to the end, then has the controller take
        // over the store's order.
        co_await f->imported->reorder(0, 3);
        co_await c->applyLocalOrder();
    }
}

} // namespace

class TestConfigsController : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    // The controller's time in these tests. groupLabels_data() repeats this date and hour for its
    // expiry values, so the two must be changed together.
    QDateTime m_now = QDateTime(QDate(2024, 6, 1), QTime(12, 0));

    // Builds a controller that, by default, isn't started, so a test decides itself when init() or
    // a refresh runs. It holds raw pointers to the stores and the pinger; tests declare it after
    // both, and it is therefore destroyed before them.
    std::unique_ptr<ConfigsController> make(LibraryFixture &f, StandInPinger &pinger, bool start = false,
                                            std::function<Strings()> strings = {})
    {
        ConfigsController::Options o;
        // Reads m_now at each call, so assigning to m_now moves the time of a controller that
        // already exists.
        o.now = [this] { return m_now; };
        o.start = start;
        o.strings = std::move(strings);
        auto c = std::make_unique<ConfigsController>(f.storage.get(), f.settings.get(), f.subscriptions.get(),
                                                     f.imported.get(), &pinger, o);
        pinger.controller = c.get();
        return c;
    }

    // With both settings off, starting up neither fetches nor pings, which leaves the cached lists
    // as the only thing to be seen.
    void settingsOff(LibraryFixture &f)
    {
        await(f.settings->setAutoPing(false));
        await(f.settings->setAutoUpdateSubs(false));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Must come before any test asks for origin(), which the subscription addresses are built
        // from.
        QVERIFY(m_server.listen());
    }

    void cachedStateShownBeforeNetwork_data()
    {
        QTest::addColumn<bool>("settingsOn");
        // The number holds for requests and for ping batches alike: a start with the settings on
        // does one of each.
        QTest::addColumn<int>("fetches");
        QTest::newRow("automatic settings off: nothing fetched") << false << 0;
        QTest::newRow("automatic settings on: refreshed after") << true << 1;
    }
    void cachedStateShownBeforeNetwork()
    {
        QFETCH(bool, settingsOn);
        QFETCH(int, fetches);
        LibraryFixture f(QStringLiteral("cached"));
        if (!settingsOn)
            settingsOff(f);
        const QString link = vless(QStringLiteral("10.6.0.1"), QStringLiteral("A"));
        m_server.setReply("/c", Reply::text(link.toUtf8()));
        Subscription s;
        s.id = QStringLiteral("s1");
        s.url = m_server.origin() + QStringLiteral("/c");
        s.configUris = {link};
        f.writeRecord(StorageKeys::subscriptions, subscriptionRecord({s}));
        // The cached group belongs to the subscription above: its id is "sub_" followed by the
        // subscription's id. The name "Cached" occurs only here, so a picture that shows it came
        // from this record.
        f.writeRecord(StorageKeys::connectConfigs, *parseJson(QStringLiteral(
            "{\"groups\":[{\"id\":\"sub_s1\",\"name\":\"Cached\",\"subtitle\":null,\"usedFraction\":null,\"remainingLabel\":null,"
            "\"kind\":\"customSub\",\"configs\":[{\"remark\":\"A\",\"uri\":\"%1\",\"ping\":42.7}]}],\"imported\":[]}").arg(link)));
        f.open();
        // Earlier tests have used the same server, so only the difference from this count means
        // anything.
        const int before = m_server.requestCount();

        StandInPinger pinger;
        pinger.latency[link] = 30;
        QList<ConfigsState> published;
        // make() isn't used because it turns start off by default; here the option keeps its own
        // default and the controller starts by itself.
        ConfigsController::Options o;
        o.now = [this] { return m_now; };
        ConfigsController controller(f.storage.get(), f.settings.get(), f.subscriptions.get(), f.imported.get(), &pinger, o);
        connect(&controller, &ConfigsController::stateChanged, this, [&] {
            // A failed QCOMPARE leaves just this lambda. The test is still marked as failed, and
            // that state isn't appended.
            if (published.isEmpty())
                QCOMPARE(m_server.requestCount(), before); // the first picture comes from the cache
            published << controller.state();
        });
        await(controller.started());
        QVERIFY(!published.isEmpty());
        QCOMPARE(published.first().groups.size(), 1);
        QCOMPARE(published.first().groups.first().name, QStringLiteral("Cached"));
        // The cache holds 42.7, and the fraction is cut off, not rounded to 43.
        QCOMPARE(pings(published.first().groups.first().configs), QStringLiteral("42"));
        QCOMPARE(m_server.requestCount() - before, fetches);
        QCOMPARE(pinger.batches, fetches);
        QVERIFY(!controller.state().refreshing);
    }

    void throttling()
    {
        LibraryFixture f(QStringLiteral("throttle"));
        await(f.imported->importFromText(vless(QStringLiteral("10.6.1.1"))));
        StandInPinger pinger;
        auto c = make(f, pinger);
        const QDateTime start = m_now;
        await(c->autoRefreshOnOpen());
        QCOMPARE(pinger.batches, 1);
        // The limit is 15 seconds and includes its end: a second opening after 14 seconds does
        // nothing, one after 15 refreshes. No latencies are set, so every ping fails, but the
        // batches still count.
        m_now = start.addSecs(14);
        await(c->autoRefreshOnOpen());
        QCOMPARE(pinger.batches, 1);
        m_now = start.addSecs(15);
        await(c->autoRefreshOnOpen());
        QCOMPARE(pinger.batches, 2);
        m_now = start.addSecs(100);
        // The argument is the time spent away and needs at least 300 seconds. The clock stands 85
        // seconds after the last refresh, so the 15-second limit isn't what stops this call.
        await(c->autoRefreshOnResume(std::chrono::seconds(299)));
        QCOMPARE(pinger.batches, 2);
        await(c->autoRefreshOnResume(std::chrono::seconds(300)));
        QCOMPARE(pinger.batches, 3);
        // The clock is shared with the tests that follow, and their expiry labels depend on it.
        m_now = start;
    }

    void nothingReachableKeepsLatencies()
    {
        LibraryFixture f(QStringLiteral("keep"));
        const QString a = vless(QStringLiteral("10.6.2.1"), QStringLiteral("A"));
        const QString b = vless(QStringLiteral("10.6.2.2"), QStringLiteral("B"));
        await(f.imported->importFromText(a + QStringLiteral("\n") + b));
        StandInPinger pinger;
        pinger.latency = {{a, 50}, {b, 60}};
        auto c = make(f, pinger);
        await(c->refresh(true));
        QCOMPARE(pings(c->state().importedConfigs), QStringLiteral("50 60"));
        // From here on every ping fails. A batch in which nothing answers says more about the
        // connection than about the configs, so the earlier values 50 and 60 stay and aren't
        // replaced by blanks.
        pinger.latency.clear();
        await(c->refresh(true));
        QCOMPARE(pinger.batches, 2);
        QCOMPARE(pings(c->state().importedConfigs), QStringLiteral("50 60"));
        QVERIFY(!c->state().refreshing);
    }

    void cancellation()
    {
        LibraryFixture f(QStringLiteral("cancel"));
        QStringList links;
        for (int i = 1; i <= 4; ++i)
            links << vless(QStringLiteral("10.6.3.%1").arg(i), QStringLiteral("N%1").arg(i));
        m_server.setReply("/k", Reply::text(links.join(QLatin1Char('\n')).toUtf8()));
        QVERIFY(await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/k"))).ok());
        StandInPinger pinger;
        // The latencies fall along the list, so sorting would reverse it. That makes an unsorted
        // list after the cancel clearly different from the "1 5 10 90" of the full refresh.
        pinger.latency = {{links[0], 90}, {links[1], 10}, {links[2], 5}, {links[3], 1}};
        pinger.cancelAfter = 2;
        auto c = make(f, pinger);
        await(c->refresh(true));
        QVERIFY(c->cancelRequested());
        // Used only up to the next refresh, which changes the lists; the check after that one
        // reads the state again.
        const ConfigGroup &g = c->state().groups.first();
        QCOMPARE(uris(g.configs), links); // not sorted
        QCOMPARE(pings(g.configs), QStringLiteral("90 10 - -")); // partial, no spinners
        QVERIFY(!c->state().refreshing);
        // A partial measurement isn't saved, so a restart wouldn't show half a result as if it
        // were complete.
        QVERIFY(!f.readRecord(StorageKeys::connectConfigs)); // no cache write
        // The next refresh starts afresh.
        pinger.cancelAfter = -1;
        await(c->refresh(true));
        QCOMPARE(pings(c->state().groups.first().configs), QStringLiteral("1 5 10 90"));
        QVERIFY(f.readRecord(StorageKeys::connectConfigs));
    }

    void failingBatchClearsRefreshing()
    {
        LibraryFixture f(QStringLiteral("throw"));
        const QString a = vless(QStringLiteral("10.6.4.1"));
        const QString b = vless(QStringLiteral("10.6.4.2"));
        await(f.imported->importFromText(a + QStringLiteral("\n") + b));
        StandInPinger pinger;
        pinger.latency = {{a, 5}, {b, 6}};
        pinger.throwAfter = 1;
        auto c = make(f, pinger);
        // The exception must not leave refresh(). The result given before it is kept, the config
        // without one shows "-", and the refreshing flag is cleared.
        await(c->refresh(true));
        QVERIFY(!c->state().refreshing);
        QCOMPARE(pings(c->state().importedConfigs), QStringLiteral("5 -"));
        pinger.throwAfter = -1;
        await(c->refresh(true)); // not stuck
        QCOMPARE(pings(c->state().importedConfigs), QStringLiteral("5 6"));
    }

    void wireguardSortsByEstimate()
    {
        LibraryFixture f(QStringLiteral("wg"));
        const QString v = vless(QStringLiteral("10.6.5.1"), QStringLiteral("V"));
        const QString w = wireguard(QStringLiteral("10.6.5.2"), QStringLiteral("W"));
        const QString dead = vless(QStringLiteral("10.6.5.3"), QStringLiteral("D"));
        const QString info = vless(QStringLiteral("0.0.0.0"), QStringLiteral("Remaining%2010GB"));
        QVERIFY(isWireguardUri(w));
        m_server.setReply("/w", Reply::text(QStringList{dead, info, v, w}.join(QLatin1Char('\n')).toUtf8()));
        QVERIFY(await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/w"))).ok());
        StandInPinger pinger;
        pinger.latency = {{v, 60}, {w, 90}};
        auto c = make(f, pinger);
        await(c->refresh(true));
        QVERIFY(!pinger.pinged.contains(info)); // information lines are never pinged
        const ConfigList &configs = c->state().groups.first().configs;
        // Only the two measured configs are compared; the order of the unreachable one and the
        // information line behind them is left open.
        QCOMPARE(uris(configs).mid(0, 2), (QStringList{w, v}));
        // A WireGuard latency counts half for sorting: 90 becomes 45 and goes ahead of 60. The
        // latency shown stays 90, as the next check requires.
        QCOMPARE(pingSortKey(configs[0]), std::optional<qint64>(45));
        QCOMPARE(configs[0].ping, std::optional<qint64>(90));
    }

    void latencyCarriedByConnectionKey()
    {
        LibraryFixture f(QStringLiteral("connkey"));
        // The two links differ in the order of the query parameters and in the name after the "#".
        // Both must give the same connection key, since that is how a latency finds its config
        // after a refetch.
        const QString before = QStringLiteral("vless://11111111-2222-3333-4444-555555555555@10.6.6.1:443?type=tcp&security=none#Old");
        const QString after = QStringLiteral("vless://11111111-2222-3333-4444-555555555555@10.6.6.1:443?security=none&type=tcp#New%20name");
        const QString other = vless(QStringLiteral("10.6.6.2"), QStringLiteral("Other"));
        QCOMPARE(connKey(before), connKey(after));
        m_server.setReply("/ck", Reply::text((before + QStringLiteral("\n") + other).toUtf8()));
        QVERIFY(await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/ck"))).ok());
        StandInPinger pinger;
        pinger.latency = {{before, 40}, {other, 70}};
        auto c = make(f, pinger);
        await(c->refresh(true));
        m_server.setReply("/ck", Reply::text((after + QStringLiteral("\n") + other).toUtf8()));
        // With this off, refresh(false) fetches without pinging. The pinger has no entry for the
        // renamed link either, so the 40 below can only have been carried over.
        await(f.settings->setAutoPing(false));
        await(c->refresh(false)); // refetches, carries, does not ping
        QCOMPARE(pinger.batches, 1);
        const ConfigList &configs = c->state().groups.first().configs;
        QCOMPARE(uris(configs), (QStringList{after, other}));
        // The 40 measured for the old text now stands at the new one, whose name has been decoded
        // from "New%20name".
        QCOMPARE(pings(configs), QStringLiteral("40 70"));
        QCOMPARE(configs.first().entry.remark, QStringLiteral("New name"));
    }

    // A reply without configs (a captive portal's page, an empty body) keeps the subscription's
    // group through a forced refresh and a refresh of the group alike.
    void emptyReplyKeepsTheGroup_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("captive portal page") << QByteArray("<html><head><title>Wi-Fi login</title></head><body>Accept the terms</body></html>");
        QTest::newRow("empty body") << QByteArray();
    }
    void emptyReplyKeepsTheGroup()
    {
        QFETCH(QByteArray, body);
        LibraryFixture f(QStringLiteral("emptyreply"));
        const QString a = vless(QStringLiteral("10.6.9.1"), QStringLiteral("A"));
        const QString b = vless(QStringLiteral("10.6.9.2"), QStringLiteral("B"));
        const QString own = vless(QStringLiteral("10.6.9.3"), QStringLiteral("Own"));
        await(f.imported->importFromText(own));
        m_server.setReply("/portal", Reply::text((a + QStringLiteral("\n") + b).toUtf8()));
        QVERIFY(await(f.subscriptions->add(QStringLiteral("S"), m_server.origin() + QStringLiteral("/portal"))).ok());
        StandInPinger pinger;
        pinger.latency = {{a, 40}, {b, 70}, {own, 10}};
        auto c = make(f, pinger);
        await(c->refresh(true));
        QCOMPARE(c->state().groups.size(), 1);
        const QString groupId = c->state().groups.first().id;

        m_server.setReply("/portal", Reply::text(body));
        // Taken after add() and the first refresh, so that the difference of 2 is one request for
        // each of the two calls below. Without it, a call that skipped the fetch would also pass.
        const int before = m_server.requestCount();
        await(c->refresh(true));
        await(c->refreshGroup(groupId));
        QCOMPARE(m_server.requestCount() - before, 2);
        QCOMPARE(c->state().groups.size(), 1);
        QCOMPARE(uris(c->state().groups.first().configs), (QStringList{a, b}));
        QCOMPARE(pings(c->state().groups.first().configs), QStringLiteral("40 70"));
        // The store must keep its configs too, not just the controller's group; otherwise the next
        // rebuild of the groups would lose them.
        QCOMPARE(f.subscriptions->state().first().configUris, (QStringList{a, b}));
        QVERIFY(!c->state().refreshing);
    }

    void groupLabels_data()
    {
        // Three words put into the JSON unquoted, so that null means a missing value and large
        // numbers reach the parser as written.
        QTest::addColumn<QString>("usage"); // used total expire in the stored JSON
        QTest::addColumn<QString>("expected"); // fraction | remaining | subtitle
        const qint64 now = QDateTime(QDate(2024, 6, 1), QTime(12, 0)).toSecsSinceEpoch();
        QTest::newRow("30 of 100 bytes") << QStringLiteral("30 100 null") << QStringLiteral("0.3 | 70 B | -");
        QTest::newRow("expired yesterday") << QStringLiteral("30 100 %1").arg(now - 86400) << QStringLiteral("0.3 | 70 B | -");
        // Just as for yesterday, there is no days label once the time has passed, even though less
        // than a whole day has gone by.
        QTest::newRow("expired an hour ago") << QStringLiteral("30 100 %1").arg(now - 3600) << QStringLiteral("0.3 | 70 B | -");
        QTest::newRow("later today") << QStringLiteral("30 100 %1").arg(now + 3600) << QStringLiteral("0.3 | 70 B | 0 days");
        // Whole days only: 216000 / 86400 is 2.5 and shows as 2, and the hour left in the row
        // above shows as 0.
        QTest::newRow("two and a half days") << QStringLiteral("30 100 %1").arg(now + 216000) << QStringLiteral("0.3 | 70 B | 2 days");
        // 150 of 100 would be a fraction of 1.5 and -50 bytes remaining; they are held at 1 and 0.
        // An expiry of 0 means none.
        QTest::newRow("overused clamps") << QStringLiteral("150 100 0") << QStringLiteral("1 | 0 B | -");
        // Without a usable total there is neither fraction nor remainder, and the subtitle falls
        // back to the number of configs, even though an expiry is given.
        QTest::newRow("no total: config count") << QStringLiteral("30 null 99999999999") << QStringLiteral("- | - | 2 configs");
        QTest::newRow("zero total: config count") << QStringLiteral("30 0 null") << QStringLiteral("- | - | 2 configs");
        // Values from outside at the edges of 64 bits: clamped and computed without overflow.
        QTest::newRow("expire of 10^13") << QStringLiteral("30 100 10000000000000")
                                         << QStringLiteral("0.3 | 70 B | %1 days").arg((10000000000000LL - now) / 86400);
        // The largest 64-bit number of milliseconds is 106751991167 whole days. Unlike in the row
        // above, the current time isn't subtracted from the expected value, so it is the time left
        // that is capped.
        QTest::newRow("expire at the 64-bit limit") << QStringLiteral("30 100 9223372036854775807")
                                                    << QStringLiteral("0.3 | 70 B | %1 days").arg(9223372036854775807LL / 86400000);
        QTest::newRow("negative expire") << QStringLiteral("30 100 -9223372036854775807") << QStringLiteral("0.3 | 70 B | -");
        // The total is above the signed range and is brought down to its limit, which equals the
        // bytes used. Taken as it stands it would give a fraction of about 0.5.
        QTest::newRow("usage beyond 64 bits") << QStringLiteral("9223372036854775807 18446744073709551615 null")
                                              << QStringLiteral("1 | 0 B | -");
    }
    void groupLabels()
    {
        QFETCH(QString, usage);
        QFETCH(QString, expected);
        LibraryFixture f(QStringLiteral("labels"));
        const QStringList u = usage.split(QLatin1Char(' '));
        // The name is empty so that the default name is tested as well. All five values are filled
        // in one pass, so percent signs inside the links are left alone.
        f.writeRecord(StorageKeys::subscriptions, *parseJson(QStringLiteral(
            "{\"items\":[{\"id\":\"s\",\"name\":\"\",\"url\":\"http://127.0.0.1:1/x\",\"configUris\":[\"%1\",\"%2\"],"
            "\"usedBytes\":%3,\"totalBytes\":%4,\"expireEpoch\":%5}]}")
            .arg(vless(QStringLiteral("10.6.7.1")), vless(QStringLiteral("10.6.7.2")), u[0], u[1], u[2])));
        f.open();
        StandInPinger pinger;
        auto c = make(f, pinger);
        await(c->softRefresh(false));
        QCOMPARE(c->state().groups.size(), 1);
        const ConfigGroup &g = c->state().groups.first();
        QCOMPARE(g.id, QStringLiteral("sub_s"));
        QCOMPARE(g.name, QStringLiteral("Subscription"));
        // Absent values become "-", which keeps a missing label apart from an empty one.
        const QString actual = QStringLiteral("%1 | %2 | %3")
                                   .arg(g.usedFraction ? QString::number(*g.usedFraction) : QStringLiteral("-"),
                                        g.remainingLabel.value_or(QStringLiteral("-")), g.subtitle.value_or(QStringLiteral("-")));
        QCOMPARE(actual, expected);
    }

    // A list held by a published state keeps its values when the next state changes one config,
    // and the two share every block but the changed one.
    void configListSharesUnchangedBlocks()
    {
        ConfigList a;
        for (int i = 0; i < 10000; ++i)
            a.append(PingedConfig{ConfigEntry(QString::number(i), QStringLiteral("vless://x@h%1:1").arg(i)), i, false});
        QCOMPARE(a.size(), 10000);
        QCOMPARE(a.at(9999).entry.remark, QStringLiteral("9999"));
        QCOMPARE(a.toList().size(), 10000);
        QCOMPARE(a.toList().at(5000).ping, std::optional<qint64>(5000));

        // Copying the list shares its blocks. The write on the next line has to copy the block of
        // index 9000 first, or the held list would change with it.
        const ConfigList held = a;
        a[9000].ping = 7;
        QCOMPARE(a.at(9000).ping, std::optional<qint64>(7));
        QCOMPARE(held.at(9000).ping, std::optional<qint64>(9000));
        // Compares addresses, not values. at() is used because writing access through [] is what
        // makes a list take its own copy of a block.
        QVERIFY(&a.at(0) == &held.at(0));       // first block still shared
        QVERIFY(&a.at(8991) == &held.at(8991)); // so is the block before the changed one
        QVERIFY(&a.at(9000) != &held.at(9000)); // the changed block was copied
        QVERIFY(!(a == held));
        a[9000].ping = 9000;
        // The changed block is still a separate copy, yet the lists are equal again: equality goes
        // by the values and not by whether blocks are shared.
        QVERIFY(a == held);

        qsizetype seen = 0;
        // The count moves on only while a latency equals it, so one wrong or misplaced config
        // stops it for good. Reaching 10000 proves every element and the order.
        for (const PingedConfig &c : held)
            seen += c.ping == seen ? 1 : 0;
        QCOMPARE(seen, 10000);
    }

    // A language change relabels the groups at once, digits included (the relabelling runs on
    // the strings' notice, before any view has seen the new language); configs and latencies stay.
    void labelsFollowTheLanguage()
    {
        LibraryFixture f(QStringLiteral("relabel"));
        // Twelve days and ten minutes ahead, which counts as 12 whole days.
        const qint64 expire = m_now.toSecsSinceEpoch() + 12 * 86400 + 600;
        // The first subscription has no name and no usage, so it shows the default name and a
        // config count. The second has both: 2621440 - 1048576 bytes leave 1572864, which is 1.5
        // MB.
        f.writeRecord(StorageKeys::subscriptions, *parseJson(QStringLiteral(
            "{\"items\":[{\"id\":\"s\",\"name\":\"\",\"url\":\"http://127.0.0.1:1/x\",\"configUris\":[\"%1\",\"%2\"]},"
            "{\"id\":\"u\",\"name\":\"u\",\"url\":\"http://127.0.0.1:1/u\",\"configUris\":[\"%3\"],"
            "\"usedBytes\":1048576,\"totalBytes\":2621440,\"expireEpoch\":%4}]}")
            .arg(vless(QStringLiteral("10.6.8.1")), vless(QStringLiteral("10.6.8.2")), vless(QStringLiteral("10.6.8.3")))
            .arg(expire)));
        f.open();
        StandInPinger pinger;
        pinger.latency.insert(vless(QStringLiteral("10.6.8.1")), 40);
        // The lambda given to make() holds this by reference, so an assignment alone doesn't
        // relabel anything; relabel() asks for the strings again. It is declared before the
        // controller and so outlives it.
        QString language = QStringLiteral("en");
        auto c = make(f, pinger, false, [&language] { return Strings(language); });
        await(c->softRefresh(false));
        await(c->pingGroup(QStringLiteral("sub_s")));
        // Returns a copy, which stays valid when the state changes. An unknown id gives an empty
        // group, and the comparisons then fail instead of reading past the list.
        const auto group = [&c](const char *id) {
            for (const ConfigGroup &g : c->state().groups) {
                if (g.id == QLatin1String(id))
                    return g;
            }
            return ConfigGroup();
        };
        QCOMPARE(group("sub_s").name, QStringLiteral("Subscription"));
        QCOMPARE(group("sub_s").subtitle, std::optional<QString>(QStringLiteral("2 configs")));
        QCOMPARE(group("sub_u").subtitle, std::optional<QString>(QStringLiteral("12 days")));
        QCOMPARE(group("sub_u").remainingLabel, std::optional<QString>(QStringLiteral("1.5 MB")));
        const QString before = pings(group("sub_s").configs);

        QSignalSpy published(c.get(), &ConfigsController::stateChanged);
        language = QStringLiteral("de");
        c->relabel();
        // One notice for the whole relabelling, not one for each group.
        QCOMPARE(published.size(), 1);
        QCOMPARE(group("sub_s").name, Strings(QStringLiteral("de")).t(QStringLiteral("subscriptionDefault")));
        QCOMPARE(group("sub_s").subtitle, std::optional<QString>(QStringLiteral("2 Konfigurationen")));
        QCOMPARE(pings(group("sub_s").configs), before);

        language = QStringLiteral("fa");
        c->relabel();
        const Strings fa(language);
        // The number passed in has Persian digits, so the check covers the digits as well as the
        // translated text. In the remaining size only the digits change; the point and the unit
        // stay.
        QCOMPARE(group("sub_s").subtitle, std::optional<QString>(fmt(fa.t(QStringLiteral("configCount")), {QStringLiteral("۲")})));
        QCOMPARE(group("sub_u").subtitle, std::optional<QString>(fmt(fa.t(QStringLiteral("daysLeft")), {QStringLiteral("۱۲")})));
        QCOMPARE(group("sub_u").remainingLabel, std::optional<QString>(QStringLiteral("۱.۵ MB")));
        QCOMPARE(pings(group("sub_s").configs), before);
    }

    void groupOrder()
    {
        LibraryFixture f(QStringLiteral("order"));
        QList<Subscription> subs;
        for (const char *id : {"a", "b", "c"}) {
            Subscription s;
            s.id = QString::fromLatin1(id);
            s.name = s.id;
            s.url = QStringLiteral("http://127.0.0.1:1/") + s.id;
            // Gives a, b and c the last address parts 1, 2 and 3, so that each group holds a
            // different config.
            s.configUris = {vless(QStringLiteral("10.6.8.%1").arg(id[0] - 'a' + 1))};
            subs << s;
        }
        f.writeRecord(StorageKeys::subscriptions, subscriptionRecord(subs));
        // The saved order names a group that no longer exists and leaves out sub_b. The missing
        // one is ignored and the unlisted one goes to the end.
        f.writeRecord(StorageKeys::groupOrder, *parseJson(QStringLiteral("{\"order\":[\"sub_gone\",\"sub_c\",\"sub_a\"]}")));
        f.open();
        StandInPinger pinger;
        auto c = make(f, pinger);
        await(c->init());
        await(c->softRefresh(false));
        auto ids = [&] {
            QStringList out;
            for (const ConfigGroup &g : c->state().groups)
                out << g.id;
            return out;
        };
        QCOMPARE(ids(), (QStringList{QStringLiteral("sub_c"), QStringLiteral("sub_a"), QStringLiteral("sub_b")}));
        // A list with only some of the groups is enough: those named go to the front and the
        // others follow in the order they had.
        await(c->reorderGroupsByIds({QStringLiteral("sub_b")}));
        QCOMPARE(ids(), (QStringList{QStringLiteral("sub_b"), QStringLiteral("sub_c"), QStringLiteral("sub_a")}));
        // What is saved is the full order in use, not the short list passed in, and sub_gone has
        // dropped out of it.
        QCOMPARE(dumpJson(*f.readRecord(StorageKeys::groupOrder)), QStringLiteral("{\"order\":[\"sub_b\",\"sub_c\",\"sub_a\"]}"));
    }

    void pingOne()
    {
        LibraryFixture f(QStringLiteral("pingone"));
        const QString a = vless(QStringLiteral("10.6.9.1"), QStringLiteral("A"));
        const QString b = vless(QStringLiteral("10.6.9.2"), QStringLiteral("B"));
        const QString info = vless(QStringLiteral("0.0.0.0"), QStringLiteral("Info"));
        await(f.imported->importFromText(QStringList{a, b, info}.join(QLatin1Char('\n'))));
        StandInPinger pinger;
        pinger.latency = {{a, 33}};
        auto c = make(f, pinger);
        await(c->softRefresh(false));
        // No value means there is no error to show. That also holds for an information line, a
        // config not in the list and an unknown group, none of which reaches the pinger.
        QCOMPARE(await(c->pingOne(QStringLiteral("imported"), info)), std::nullopt);
        QCOMPARE(await(c->pingOne(QStringLiteral("imported"), vless(QStringLiteral("10.6.9.9")))), std::nullopt);
        QCOMPARE(await(c->pingOne(QStringLiteral("sub_none"), a)), std::nullopt);
        QVERIFY(pinger.pinged.isEmpty());
        // A successful ping returns no value either; the latency itself is found in the state.
        QCOMPARE(await(c->pingOne(QStringLiteral("imported"), a)), std::nullopt);
        QCOMPARE(await(c->pingOne(QStringLiteral("imported"), b)), std::optional<QString>(QStringLiteral("i/o timeout")));
        QCOMPARE(pings(c->state().importedConfigs), QStringLiteral("33 - -"));
        // A single ping updates the saved cache as well. It is read back through readCache(), so
        // this also checks that the record can be read again.
        const auto cache = ConfigsController::readCache(*f.readRecord(StorageKeys::connectConfigs));
        QVERIFY(cache);
        QCOMPARE(pings(cache->importedConfigs), QStringLiteral("33 - -"));
    }

    // Each measurement lands on the config it was made for, whatever happens to the lists while
    // the batch runs; a config that went away takes none. Every notice of one changed config
    // names the list and place where that config now is.
    void resultsFollowTheirConfigs_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("groups reordered") << "reorder";
        QTest::newRow("subscription removed") << "remove";
        QTest::newRow("imported configs reordered") << "imported";
    }
    void resultsFollowTheirConfigs()
    {
        QFETCH(QString, change);
        LibraryFixture f(QStringLiteral("follow-") + change);
        QHash<QString, int> latency;
        QList<Subscription> subs;
        for (const char *id : {"a", "b"}) {
            Subscription s;
            s.id = QString::fromLatin1(id);
            s.name = s.id;
            s.url = QStringLiteral("http://127.0.0.1:1/") + s.id;
            for (int i = 1; i <= 2; ++i) {
                const QString uri = vless(QStringLiteral("10.7.%1.%2").arg(id[0] - 'a' + 1).arg(i), s.id + QString::number(i));
                s.configUris << uri;
                // Every config has a latency of its own: 11 and 12 for a, 21 and 22 for b, 31 to
                // 33 for the imported ones. A result that lands on the wrong config therefore
                // shows as a wrong number.
                latency.insert(uri, (id[0] - 'a' + 1) * 10 + i);
            }
            subs << s;
        }
        f.writeRecord(StorageKeys::subscriptions, subscriptionRecord(subs));
        f.open();
        QStringList imported;
        for (int i = 1; i <= 3; ++i) {
            imported << vless(QStringLiteral("10.7.9.%1").arg(i), QStringLiteral("i%1").arg(i));
            latency.insert(imported.last(), 30 + i);
        }
        await(f.imported->importFromText(imported.join(QLatin1Char('\n'))));
        // With updates off and pinging on, the refresh below measures the planted configs and
        // doesn't fetch the subscriptions, whose addresses aren't served here.
        await(f.settings->setAutoUpdateSubs(false));
        await(f.settings->setAutoPing(true));

        StandInPinger pinger;
        pinger.latency = latency;
        auto c = make(f, pinger);
        await(c->softRefresh(false));
        QCOMPARE(c->state().groups.size(), 2);

        int configNotices = 0;
        QStringList misplaced;
        connect(c.get(), &ConfigsController::changed, this, [&](const ConfigsChange &n) {
            if (!n.isConfig())
                return;
            ++configNotices;
            // The list is looked up in the state at the time of the notice, so an id or index from
            // before the change is reported as gone or misplaced.
            const ConfigList *list = n.configList == QLatin1String("imported") ? &c->state().importedConfigs : nullptr;
            for (const ConfigGroup &g : c->state().groups) {
                if (g.id == n.configList)
                    list = &g.configs;
            }
            if (!list || n.configIndex >= list->size()) {
                misplaced << n.configList + QStringLiteral(" gone");
                return;
            }
            const PingedConfig &p = list->at(n.configIndex);
            // By the time of its notice a config must carry its own latency and no longer be
            // marked as pinging.
            if (p.ping != std::optional<qint64>(latency.value(p.entry.uri)) || p.pinging)
                misplaced << p.entry.remark;
        });

        pinger.betweenAfter = 1;
        // The lambda isn't a coroutine itself; it passes its captures by value to changeLists(),
        // whose frame keeps them while it is suspended. The two pointers stay good because the
        // test is still waiting in await().
        pinger.between = [change, cc = c.get(), fx = &f] { return changeLists(change, cc, fx); };
        await(c->refresh(false));
        QCOMPARE(misplaced, QStringList());

        QStringList wrong;
        int measured = 0;
        auto check = [&](const ConfigList &list) {
            for (const PingedConfig &p : list) {
                if (p.pinging)
                    wrong << p.entry.remark + QStringLiteral(" still pinging");
                // "a1" was measured before the change; a config of a removed group is not listed.
                if (p.ping != std::optional<qint64>(latency.value(p.entry.uri)))
                    wrong << p.entry.remark;
                measured += p.ping ? 1 : 0;
            }
        };
        for (const ConfigGroup &g : c->state().groups)
            check(g.configs);
        check(c->state().importedConfigs);
        QCOMPARE(wrong, QStringList());
        // Two configs in each of two groups and three imported ones make 7; without group a, 5 are
        // left. As measured must equal this, every listed config needs a latency.
        const int listed = change == QLatin1String("remove") ? 5 : 7;
        QCOMPARE(measured, listed);
        // One notice per measurement that found its config: all but a2's when "a" was removed.
        QCOMPARE(configNotices, change == QLatin1String("remove") ? 6 : 7);
    }

    void applyLocalOrder()
    {
        LibraryFixture f(QStringLiteral("localorder"));
        for (int i = 1; i <= 3; ++i)
            await(f.imported->importFromText(vless(QStringLiteral("10.6.10.%1").arg(i), QStringLiteral("N%1").arg(i))));
        StandInPinger pinger;
        auto c = make(f, pinger);
        await(c->softRefresh(false));
        // Each import goes to the front, so the list starts as N3, N2, N1. The target 5 is past
        // the end, and N3 becomes the last one.
        await(f.imported->reorder(0, 5));
        await(c->applyLocalOrder());
        QStringList remarks;
        for (const PingedConfig &p : c->state().importedConfigs)
            remarks << p.entry.remark;
        QCOMPARE(remarks, (QStringList{QStringLiteral("N2"), QStringLiteral("N1"), QStringLiteral("N3")}));
    }

    void unexpectedCacheIsNoCache_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("imported");
        // A known member of the wrong type makes the whole record count as no cache, as in the
        // three rows after this one too.
        QTest::newRow("groups not a list") << QStringLiteral("{\"groups\":\"x\"}") << 0 << 0;
        QTest::newRow("name a number") << QStringLiteral("{\"groups\":[{\"name\":5,\"configs\":[]}]}") << 0 << 0;
        QTest::newRow("ping a text") << QStringLiteral("{\"imported\":[{\"uri\":\"u\",\"ping\":\"12\"}]}") << 0 << 0;
        QTest::newRow("configs an object") << QStringLiteral("{\"groups\":[{\"configs\":{}}]}") << 0 << 0;
        // Items that aren't objects, here 7 and 1, are dropped one by one. Missing members and an
        // unknown kind get defaults, so the group itself remains.
        QTest::newRow("defaults and skipped items") << QStringLiteral("{\"groups\":[7,{\"kind\":\"weird\",\"configs\":[1,{\"ping\":3.9}]}]}") << 1 << 0;
        QTest::newRow("imported groups become the imported list")
            << QStringLiteral("{\"groups\":[{\"kind\":\"imported\",\"configs\":[{\"uri\":\"a\"},{\"uri\":\"b\"}]},{\"id\":\"sub_x\",\"configs\":[{\"uri\":\"c\"}]}],\"imported\":[]}") << 1 << 2;
    }
    void unexpectedCacheIsNoCache()
    {
        QFETCH(QString, record);
        QFETCH(int, groups);
        QFETCH(int, imported);
        LibraryFixture f(QStringLiteral("badcache"));
        // Saved before open(), so that init() shows just what was read from the cache and no
        // refresh covers it up.
        settingsOff(f);
        f.writeRecord(StorageKeys::connectConfigs, *parseJson(record));
        f.open();
        StandInPinger pinger;
        auto c = make(f, pinger);
        await(c->init());
        QCOMPARE(c->state().groups.size(), groups);
        QCOMPARE(c->state().importedConfigs.size(), imported);
        QVERIFY(!c->state().refreshing);
    }

    void pingNewSubs()
    {
        LibraryFixture f(QStringLiteral("newsubs"));
        const QString a = vless(QStringLiteral("10.6.11.1"), QStringLiteral("A"));
        const QString b = vless(QStringLiteral("10.6.11.2"), QStringLiteral("B"));
        m_server.setReply("/n1", Reply::text(a.toUtf8()));
        m_server.setReply("/n2", Reply::text(b.toUtf8()));
        StandInPinger pinger;
        pinger.latency = {{a, 11}, {b, 22}};
        auto c = make(f, pinger);
        const auto first = await(f.subscriptions->add(QStringLiteral("one"), m_server.origin() + QStringLiteral("/n1")));
        await(c->pingNewSubs({first.value->id}));
        const auto second = await(f.subscriptions->add(QStringLiteral("two"), m_server.origin() + QStringLiteral("/n2")));
        await(c->pingNewSubs({second.value->id}));
        // Each call pings only the subscription it was given: the first config isn't measured a
        // second time when the second subscription arrives.
        QCOMPARE(pinger.pinged, (QStringList{a, b}));
        QCOMPARE(c->state().groups.size(), 2);
        // The newer subscription comes first. The older one keeps its 11 although the second call
        // didn't ping it.
        QCOMPARE(pings(c->state().groups[0].configs), QStringLiteral("22"));
        QCOMPARE(pings(c->state().groups[1].configs), QStringLiteral("11"));
    }

    void configsRestoredWaitsForBoth()
    {
        LibraryFixture f(QStringLiteral("restored"));
        // Awaits both stores without an explicit open() beforehand, and must end with true and not
        // hang.
        QVERIFY(await(configsRestored(f.subscriptions.get(), f.imported.get())));
    }
};

// Runs with a QCoreApplication, which gives the server and the awaited tasks an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestConfigsController)
#include "tst_ConfigsController.moc"
