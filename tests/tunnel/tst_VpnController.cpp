// The VPN controller and the connect actions against a scripted core, with the reachability
// check answered by a local server and every delay shortened.

#include "fixtures/TestHelpers.h"
#include "fixtures/TestHttpServer.h"
#include "tunnel/AdGate.h"
#include "tunnel/VpnController.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

namespace {

const QString kLink = QStringLiteral("trojan://secret@example.com:443?sni=example.com#Tr");
// Differs from kLink in host and name, so a test can tell from the configuration or the runtime
// which of the two links was used.
const QString kOtherLink = QStringLiteral("trojan://secret@other.example.net:443?sni=other.example.net#Other");

// A core that does what the test tells it. Events are delivered asynchronously, as the real
// core's are.
class FakeCore : public VpnCore
{
public:
    // The arguments of one start call. The list keeps them in call order, so starts[0] is the
    // first connect and starts[1] the switch or reconnect after it.
    struct Start {
        QString config;
        bool ownConfig;
        int sessionLimitMinutes;
    };
    QList<Start> starts;
    int stops = 0;
    VpnState state = VpnState::disconnected;
    bool connectOnStart = true;       // answer a start with connected
    // Takes precedence over connectOnStart, which therefore need not be cleared as well.
    std::optional<QString> failStart; // answer a start with this error instead
    bool throwOnStart = false;
    bool stopHangs = false; // stop reports disconnecting and never disconnected

    VpnState query() const override { return state; }

    // Records the call first, so a start that throws or fails still counts. Otherwise it reports
    // connecting and then one outcome: the error if failStart is set, connected if connectOnStart
    // is set, or nothing more, which leaves the core connecting.
    QCoro::Task<> start(QString config, bool ownConfig, int limit) override
    {
        starts.append({config, ownConfig, limit});
        // Thrown before any push, so the state is unchanged and no event goes out. The coroutine
        // hands the exception to whoever awaits the task.
        if (throwOnStart)
            throw std::runtime_error("Exception: disk full");
        push(VpnState::connecting);
        if (failStart)
            push(VpnState::error, *failStart);
        else if (connectOnStart)
            push(VpnState::connected, std::nullopt, VpnStats{10, 20, 10, 20});
        co_return;
    }

    // Counts the call even when the core is already down, but sends no event then, so a controller
    // that waits for one would never settle. disconnectCancelsAPendingReconnect relies on this.
    QCoro::Task<> stop() override
    {
        ++stops;
        if (state == VpnState::disconnected)
            co_return;
        push(VpnState::disconnecting);
        if (!stopHangs)
            push(VpnState::disconnected);
        co_return;
    }

    // Changes the state at once but queues the signal, so query() can be ahead of what listeners
    // have heard: after a plain start it says connected while the connecting event is still
    // waiting. Queued events arrive in the order pushed, and those still pending are dropped when
    // the core is destroyed.
    void push(VpnState s, std::optional<QString> message = std::nullopt, VpnStats stats = {})
    {
        state = s;
        const VpnStatus event{s, stats, message};
        QMetaObject::invokeMethod(this, [this, event] { Q_EMIT status(event); }, Qt::QueuedConnection);
    }
};

} // namespace

// Drives a real VpnController, and the AdGateController on top of it, against the scripted
// FakeCore. A test sets the core's switches, awaits an action and then polls rt(), because the
// core's events reach the controller only through the event loop. The starts and stops recorded by
// the core show what the controller asked for, and the probe server's request count shows how many
// reachability checks were made. Where nothing should happen, the test waits past the delay in
// question and compares the counts.
class VpnControllerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHttpServer> m_probe;
    QList<int> m_probeAnswers; // statuses, in order; the last repeats
    std::unique_ptr<FakeCore> m_core;
    std::unique_ptr<VpnController> m_vpn;

    // The delays are short enough to run quickly yet far enough apart to tell by the clock. A
    // switch waits at most 30 checks of 20 ms, 600 ms in all. The server must be listening
    // already, since its address goes into the probe URL.
    VpnController::Options options() const
    {
        VpnController::Options o;
        o.probeUrl = QUrl(m_probe->origin() + QStringLiteral("/generate_204"));
        o.verifyDelay = 150ms;
        o.verifyRetryDelay = 250ms;
        o.probeTimeout = 2s;
        o.reconnectDelays = {200ms, 400ms, 600ms, 800ms};
        o.switchCheckInterval = 20ms;
        o.switchChecks = 30;
        return o;
    }

    // Replaces the controller that init made, for tests that need other options or another
    // starting state. The new one is built before the old one is destroyed. It gets a bare pointer
    // to the core, which must outlive it.
    void makeController(VpnController::Options o)
    {
        m_vpn = std::make_unique<VpnController>(m_core.get(), [] { return AppSettings(); }, std::move(o));
    }

    const VpnRuntime &rt() const { return m_vpn->runtime(); }

private Q_SLOTS:
    void init()
    {
        m_probe = std::make_unique<TestHttpServer>();
        QVERIFY(m_probe->listen());
        m_probeAnswers = {204};
        m_probe->setHandler([this](const TestHttpServer::Request &) {
            // With {500, 204} the first request takes 500 and leaves {204}, which is then never
            // removed, so later requests all get 204. The list is read at request time, so a test
            // may replace it after init, but it must not be empty.
            const int status = m_probeAnswers.size() > 1 ? m_probeAnswers.takeFirst() : m_probeAnswers.first();
            TestHttpServer::Reply reply = TestHttpServer::Reply::text("", status);
            if (status == 302)
                reply.headers.append(qMakePair(QByteArray("Location"), QByteArray("/generate_204")));
            return reply;
        });
        m_core = std::make_unique<FakeCore>();
        makeController(options());
    }

    void cleanup()
    {
        // The controller goes first because it holds a bare pointer to the core and sends its
        // checks to the probe server.
        m_vpn.reset();
        m_core.reset();
        m_probe.reset();
    }

    void invalidConfigNeverReachesTheCore()
    {
        QVERIFY(!await(m_vpn->connect(ConfigEntry(QStringLiteral("x"), QStringLiteral("hello there")), true)));
        QCOMPARE(rt().status, VpnState::error);
        QCOMPARE(rt().error, std::optional(QStringLiteral("invalidConfig")));
        QVERIFY(m_core->starts.isEmpty());
    }

    void connectPassesTheBuiltConfiguration()
    {
        QVERIFY(await(m_vpn->connect(ConfigEntry(QStringLiteral("Tr"), kLink), false, 30)));
        QCOMPARE(m_core->starts.size(), 1);
        QCOMPARE(m_core->starts[0].ownConfig, false);
        QCOMPARE(m_core->starts[0].sessionLimitMinutes, 30);
        const auto json = parseJson(m_core->starts[0].config);
        QVERIFY(json && json->contains("outbounds"));
        // The core's own state is already connected here, but its events are queued, so the
        // runtime shows connecting until the event loop delivers them.
        QCOMPARE(rt().status, VpnState::connecting);
        QCOMPARE(rt().activeRemark, std::optional(QStringLiteral("Tr")));
        QCOMPARE(rt().activeUri, std::optional(kLink));
        QTRY_COMPARE(rt().status, VpnState::connected);
        QCOMPARE(rt().stats.downloadTotal, 20);
    }

    void coreStartThrowing()
    {
        m_core->throwOnStart = true;
        QVERIFY(!await(m_vpn->connect(ConfigEntry(QStringLiteral("Tr"), kLink), true)));
        QCOMPARE(rt().status, VpnState::error);
        // The core threw "Exception: disk full". The prefix is stripped on the way to the runtime,
        // as the rows of friendly spell out.
        QCOMPARE(rt().error, std::optional(QStringLiteral("disk full")));
        QCOMPARE(rt().reconnecting, false);
    }

    // One check per entry into connected, however often the core repeats connected.
    void oneReachabilityCheckPerEntry()
    {
        await(m_vpn->connect(ConfigEntry(QStringLiteral("Tr"), kLink), true));
        for (int i = 0; i < 5; ++i) {
            // Five waits of 60 ms cover 300 ms, so the check due after 150 ms falls among the
            // repeats. A controller that restarted its delay or checked again on a repeat would
            // give a wrong count.
            QTest::qWait(60); // the repeats come spread over the check's delay and after it
            m_core->push(VpnState::connected, std::nullopt, VpnStats{i, i, 1, 1});
        }
        QTRY_COMPARE(rt().internetOk, std::optional(true));
        QTest::qWait(300); // no event to await: a second check would have come by now
        QCOMPARE(m_probe->requestCount(), 1);
    }

    // A single status is repeated by the server, so {503} fails the first check and the retry. The
    // request count shows that a success ends the checking and that a failure is retried just
    // once.
    void probeOutcomes_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("requests");
        QTest::newRow("204") << QList<int>{204} << true << 1;
        QTest::newRow("200 counts too") << QList<int>{200} << true << 1;
        QTest::newRow("first fails, second succeeds") << QList<int>{500, 204} << true << 2;
        QTest::newRow("both fail") << QList<int>{503} << false << 2;
        QTest::newRow("redirect is not followed") << QList<int>{302} << false << 2;
    }

    void probeOutcomes()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, ok);
        QFETCH(int, requests);
        m_probeAnswers = answers;
        QElapsedTimer clock;
        clock.start();
        await(m_vpn->connect(ConfigEntry(QStringLiteral("Tr"), kLink), true));
        QTRY_VERIFY_WITH_TIMEOUT(rt().internetOk.has_value(), 5000);
        QCOMPARE(*rt().internetOk, ok);
        QCOMPARE(m_probe->requestCount(), requests);
        QCOMPARE(rt().status, VpnState::connected);
        // One request comes after verifyDelay, 150 ms. Two need the retry delay as well: 150 + 250
        // = 400 ms.
        QVERIFY(clock.elapsed() >= (requests == 2 ? 400 : 150));
    }

    void disconnectBeforeTheCheckLeavesItUnknown()
    {
        await(m_vpn->connect(ConfigEntry(QStringLiteral("Tr"), kLink), true));
        QTRY_COMPARE(rt().status, VpnState::connected);
        await(m_vpn->disconnect());
        QTRY_COMPARE(rt().status, VpnState::disconnected);
        // Longer than the first delay and the retry delay together, 400 ms, so even a late retry
        // would have been counted.
        QTest::qWait(500); // no event to await: past the check's delay, and no check came
        QCOMPARE(rt().internetOk, std::nullopt);
        QCOMPARE(m_probe->requestCount(), 0);
    }

    // A drop: reconnecting at once, a start after the first delay; reaching connected resets
    // the count, so the next drop waits the first delay again.
    void dropReconnects()
    {
        VpnController::Options o = options();
        // The long second delay makes a missing reset visible: if the second drop used entry two,
        // its start would come after 2000 ms and miss the 1000 ms wait below.
        o.reconnectDelays = {200ms, 2000ms, 2000ms, 2000ms};
        makeController(o);
        await(m_vpn->connect(ConfigEntry(QStringLiteral("Tr"), kLink), true));
        QTRY_COMPARE(rt().status, VpnState::connected);
        for (int drop = 0; drop < 2; ++drop) {
            m_core->push(VpnState::disconnected);
            QTRY_COMPARE(rt().status, VpnState::disconnected);
            QCOMPARE(rt().reconnecting, true);
            QCOMPARE(rt().internetOk, std::nullopt);
            const int startsBefore = int(m_core->starts.size());
            QElapsedTimer clock;
            clock.start();
            QTRY_COMPARE_WITH_TIMEOUT(m_core->starts.size(), startsBefore + 1, 1000);
            // Less than the 200 ms delay, because the clock starts only after polling has noticed
            // the drop and part of the delay has gone by then.
            QVERIFY(clock.elapsed() >= 150);
            QCOMPARE(rt().reconnecting, true);
            QTRY_COMPARE(rt().status, VpnState::connected);
        }
    }

    void disconnectCancelsAPendingReconnect()
    {
        await(m_vpn->connect(ConfigEntry(QStringLiteral("Tr"), kLink), true));
        QTRY_COMPARE(rt().status, VpnState::connected);
        m_core->push(VpnState::disconnected);
        QTRY_COMPARE(rt().reconnecting, true);
        await(m_vpn->disconnect());
        QTest::qWait(500); // no event to await: past the reconnect delay, and no start came
        QCOMPARE(m_core->starts.size(), 1);
        // The core was down already: the runtime still comes to rest at disconnected.
        QCOMPARE(rt().status, VpnState::disconnected);
        QCOMPARE(rt().reconnecting, false);
    }

    // Reconnect starts that fail before connecting go on through the whole delay table.
    void retriesThroughTheWholeTable()
    {
        await(m_vpn->connect(ConfigEntry(QStringLiteral("Tr"), kLink), true));
        QTRY_COMPARE(rt().status, VpnState::connected);
        // Set after the first connect, so that start succeeds and only the automatic ones fail.
        m_core->failStart = QStringLiteral("errCouldNotConnect");
        QElapsedTimer clock;
        clock.start();
        m_core->push(VpnState::disconnected);
        // Once the table is used up, the general connectFailed replaces the core's own
        // errCouldNotConnect. Waiting for this text skips over the errors of the single attempts.
        QTRY_COMPARE_WITH_TIMEOUT(rt().error, std::optional(QStringLiteral("connectFailed")), 5000);
        // The four delays add up: 200 + 400 + 600 + 800 = 2000 ms, less 100 ms of tolerance. The
        // starts are the user's one and one for each delay, five in all.
        QVERIFY2(clock.elapsed() >= 2000 - 100, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_core->starts.size(), 1 + 4);
        QCOMPARE(rt().status, VpnState::error);
        QCOMPARE(rt().reconnecting, false);
        QTest::qWait(900); // no event to await: past the longest delay, and no start came
        QCOMPARE(m_core->starts.size(), 5);
    }

    void userStartFailureIsNotRetried()
    {
        m_core->failStart = QStringLiteral("errNeedsAdmin");
        await(m_vpn->connect(ConfigEntry(QStringLiteral("Tr"), kLink), true));
        QTRY_COMPARE(rt().status, VpnState::error);
        // A start that the user asked for keeps the core's own error code, while a failed series
        // of reconnects ends in connectFailed.
        QCOMPARE(rt().error, std::optional(QStringLiteral("errNeedsAdmin")));
        QTest::qWait(500); // no event to await: past the first reconnect delay, and no start came
        QCOMPARE(m_core->starts.size(), 1);
        QCOMPARE(rt().reconnecting, false);
    }

    void switchToWaitsForDisconnected_data()
    {
        QTest::addColumn<bool>("stopHangs");
        QTest::newRow("stops") << false;
        QTest::newRow("never reaches disconnected: bounded") << true;
    }

    // switchTo stops the core, waits for disconnected and then starts the new entry. If the core
    // never gets there, the wait runs out and the start is made anyway, so both rows end with one
    // stop and two starts.
    void switchToWaitsForDisconnected()
    {
        QFETCH(bool, stopHangs);
        await(m_vpn->connect(ConfigEntry(QStringLiteral("Tr"), kLink), false));
        QTRY_COMPARE(rt().status, VpnState::connected);
        m_core->stopHangs = stopHangs;
        QElapsedTimer clock;
        clock.start();
        await(m_vpn->switchTo(ConfigEntry(QStringLiteral("Other"), kOtherLink)));
        QCOMPARE(m_core->stops, 1);
        QCOMPARE(m_core->starts.size(), 2);
        // The first connect passed false, so the true here comes from switchTo itself and is not
        // carried over from the running tunnel.
        QCOMPARE(m_core->starts[1].ownConfig, true);
        QCOMPARE(rt().activeUri, std::optional(kOtherLink));
        // Thirty checks of 20 ms make 600 ms, with 50 ms of tolerance. A core that stops properly
        // must end the wait before that time is up.
        if (stopHangs)
            QVERIFY(clock.elapsed() >= 30 * 20 - 50); // every check made
        else
            QVERIFY(clock.elapsed() < 30 * 20);
    }

    void relabelActive()
    {
        int changes = 0;
        connect(m_vpn.get(), &VpnController::runtimeChanged, this, [&changes] { ++changes; });
        // With nothing active there is nothing to rename: the runtime stays empty and no change is
        // signalled.
        m_vpn->relabelActive(QStringLiteral("New"), kOtherLink);
        QCOMPARE(changes, 0);
        QCOMPARE(rt().activeUri, std::nullopt);

        await(m_vpn->connect(ConfigEntry(QStringLiteral("Tr"), kLink), true));
        QTRY_COMPARE(rt().status, VpnState::connected);
        m_vpn->relabelActive(QStringLiteral("New"), kOtherLink);
        QCOMPARE(rt().activeRemark, std::optional(QStringLiteral("New")));
        QCOMPARE(rt().activeUri, std::optional(kOtherLink));
        // Renaming touches only the runtime, so the running tunnel is not restarted even though
        // the link names another host.
        QCOMPARE(m_core->starts.size(), 1);
        // An automatic reconnect uses the edited text.
        m_core->push(VpnState::disconnected);
        QTRY_COMPARE(m_core->starts.size(), 2);
        QVERIFY(m_core->starts[1].config.contains(QStringLiteral("other.example.net")));
        QCOMPARE(rt().activeRemark, std::optional(QStringLiteral("New")));
    }

    // A platform failure gives its trimmed message, or its trimmed code if the message is blank.
    // Other exceptions give their text without a leading "Exception:". Where nothing useful is
    // left, the result is connectFailed. The code column is unused for kind 1.
    void friendly_data()
    {
        QTest::addColumn<int>("kind"); // 0 platform failure, 1 other
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("platform message") << 0 << QStringLiteral("E1") << QStringLiteral("  denied  ") << QStringLiteral("denied");
        QTest::newRow("platform code when no message") << 0 << QStringLiteral(" E1 ") << QStringLiteral(" ") << QStringLiteral("E1");
        QTest::newRow("platform code 'error' is no text") << 0 << QStringLiteral("Error") << QString() << QStringLiteral("connectFailed");
        QTest::newRow("Exception prefix removed") << 1 << QString() << QStringLiteral("Exception:   boom ") << QStringLiteral("boom");
        QTest::newRow("only the prefix") << 1 << QString() << QStringLiteral("Exception:  ") << QStringLiteral("connectFailed");
        QTest::newRow("prefix only at the start") << 1 << QString() << QStringLiteral("x Exception: y") << QStringLiteral("x Exception: y");
    }

    void friendly()
    {
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The exception is wrapped without being thrown. Both branches yield an exception_ptr, so
        // two unrelated exception types fit one conditional.
        const std::exception_ptr failure = kind == 0 ? std::make_exception_ptr(PlatformFailure(code, text))
                                                     : std::make_exception_ptr(std::runtime_error(text.toStdString()));
        QCOMPARE(VpnController::friendly(failure), expected);
    }

    // The display name a connect takes from a link (the command-line tool names its entry so).
    void remarkFromUri_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("remark");
        QTest::newRow("percent-decoded") << QStringLiteral("vless://u@h:1?a=b#My%20Server") << QStringLiteral("My Server");
        // Only the first # separates the name. From "a#b%23" the second # stays as text and %23 is
        // decoded to another, which gives "a#b#".
        QTest::newRow("after the first #") << QStringLiteral("ss://x@h:1#a#b%23") << QStringLiteral("a#b#");
        QTest::newRow("UTF-8") << QStringLiteral("trojan://p@h:1#%D8%B3%D8%B1%D9%88%D8%B1") << QString::fromUtf8("\xd8\xb3\xd8\xb1\xd9\x88\xd8\xb1");
        QTest::newRow("# is the last character") << QStringLiteral("vless://u@h:1#") << QStringLiteral("config");
        QTest::newRow("no #") << QStringLiteral("{\"type\":\"vless\"}") << QStringLiteral("config");
        // One bad escape leaves the whole name undecoded, and the same holds for an escape cut
        // short and for bytes that are not valid UTF-8. In the last row, E2 82 is the start of a
        // three-byte character whose third byte is absent.
        QTest::newRow("bad escape kept raw") << QStringLiteral("vless://u@h:1#100%zz") << QStringLiteral("100%zz");
        QTest::newRow("cut escape kept raw") << QStringLiteral("vless://u@h:1#a%2") << QStringLiteral("a%2");
        QTest::newRow("not UTF-8 kept raw") << QStringLiteral("vless://u@h:1#%E2%82") << QStringLiteral("%E2%82");
    }

    void remarkFromUri()
    {
        QFETCH(QString, uri);
        QFETCH(QString, remark);
        QCOMPARE(ConfigEntry::remarkFromUri(uri), remark);
    }

    // The gate: its log lines, the session limit, and the toggle in every state.
    void gateLogLinesAndSessionLimit_data()
    {
        QTest::addColumn<bool>("isFree");
        QTest::addColumn<int>("policyLimit");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("line");
        QTest::newRow("free, default policy: no limit")
            << true << 0 << 0
            << QStringLiteral("[adgate] run isFree=true canAds=false (enabled=false unit=-) wantPre=false wantPost=false useGate=false gate=- failOpen=false");
        QTest::newRow("free with a policy limit") << true << 30 << 30
                                                  << QStringLiteral("[adgate] run isFree=true canAds=false (enabled=true unit=set) wantPre=false wantPost=false useGate=true gate=set failOpen=true");
        // The policy is the same as in the row above, yet the limit passed to the core is 0,
        // because limits apply to free entries only.
        QTest::newRow("own config never limited") << false << 30 << 0
                                                  << QStringLiteral("[adgate] run isFree=false canAds=false (enabled=true unit=set) wantPre=false wantPost=false useGate=true gate=set failOpen=true");
    }

    void gateLogLinesAndSessionLimit()
    {
        QFETCH(bool, isFree);
        QFETCH(int, policyLimit);
        QFETCH(int, limit);
        QFETCH(QString, line);
        AdsPolicy policy;
        if (policyLimit > 0) {
            policy = AdsPolicy{true, QStringLiteral("u"), QStringLiteral("g"), true, policyLimit, false, false, true};
        }
        // The gate takes its policy and the list of free entries through functions. The list is
        // empty here, so whether the entry is free comes from the argument to connectWithAds
        // alone.
        AdGateController gate(m_vpn.get(), [policy] { return policy; }, [] { return QList<ConfigEntry>{}; });
        LogCapture log;
        await(gate.connectWithAds(ConfigEntry(QStringLiteral("Tr"), kLink), isFree));
        // Compares the whole list, so a missing, changed or second line with this prefix fails the
        // test.
        QCOMPARE(log.linesStartingWith(QStringLiteral("[adgate] ")), QStringList{line});
        QCOMPARE(m_core->starts.size(), 1);
        QCOMPARE(m_core->starts[0].sessionLimitMinutes, limit);
        QCOMPARE(m_core->starts[0].ownConfig, !isFree);
    }

    void gateDisconnectLine_data()
    {
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("line");
        QTest::newRow("free active") << kLink << QStringLiteral("[adgate] disconnect isFree=true wantAd=false canAds=false selfRouted=false flag=true");
        // This link differs from the free one only after the #, and it still counts as own: the
        // name is part of the match.
        QTest::newRow("own active, free only by name")
            << QString(kLink).replace(QStringLiteral("#Tr"), QStringLiteral("#Renamed"))
            << QStringLiteral("[adgate] disconnect isFree=false wantAd=false canAds=false selfRouted=false flag=false");
    }

    void gateDisconnectLine()
    {
        QFETCH(QString, active);
        QFETCH(QString, line);
        AdsPolicy policy;
        policy.flagFree = true;
        AdGateController gate(m_vpn.get(), [policy] { return policy; },
                              [] { return QList<ConfigEntry>{ConfigEntry(QStringLiteral("Tr"), kLink)}; });
        // Both rows connect as own and under another display name, yet the first is logged as
        // free. The gate therefore goes by the active link, not by the connect flag or the remark.
        await(m_vpn->connect(ConfigEntry(QStringLiteral("x"), active), true));
        QTRY_COMPARE(rt().status, VpnState::connected);
        LogCapture log;
        await(gate.disconnectWithAds());
        QCOMPARE(log.linesStartingWith(QStringLiteral("[adgate] ")), QStringList{line});
        QCOMPARE(m_core->stops, 1);
        // With no link or an empty one there is nothing to match, and the answer is not free.
        QVERIFY(!gate.isFreeUri(std::nullopt));
        QVERIFY(!gate.isFreeUri(QString()));
    }

    // Connecting through the gate while a tunnel is up acts as a switch: one stop, then a second
    // start with the new link.
    void gateSwitchesFromARunningTunnel()
    {
        AdGateController gate(m_vpn.get(), [] { return AdsPolicy(); }, [] { return QList<ConfigEntry>{}; });
        await(m_vpn->connect(ConfigEntry(QStringLiteral("Tr"), kLink), true));
        QTRY_COMPARE(rt().status, VpnState::connected);
        await(gate.connectWithAds(ConfigEntry(QStringLiteral("Other"), kOtherLink), false));
        QCOMPARE(m_core->stops, 1);
        QCOMPARE(m_core->starts.size(), 2);
        QCOMPARE(rt().activeUri, std::optional(kOtherLink));
    }

    void toggle_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("selected"); // 0 nothing, 1 own, 2 free
        QTest::addColumn<int>("stops");
        QTest::addColumn<int>("starts");
        QTest::addColumn<bool>("ownConfig");
        QTest::newRow("down, nothing selected: nothing") << int(VpnState::disconnected) << 0 << 0 << 0 << false;
        QTest::newRow("down, own selected: connect") << int(VpnState::disconnected) << 1 << 0 << 1 << true;
        QTest::newRow("down, free selected: connect free") << int(VpnState::disconnected) << 2 << 0 << 1 << false;
        QTest::newRow("error, own selected: connect") << int(VpnState::error) << 1 << 0 << 1 << true;
        QTest::newRow("connected: disconnect") << int(VpnState::connected) << 1 << 1 << 0 << false;
        // Toggling during a start counts as a cancel, so the core is told to stop and no new start
        // follows. While disconnecting, the toggle does nothing, as the next row shows.
        QTest::newRow("connecting: start abandoned") << int(VpnState::connecting) << 1 << 1 << 0 << false;
        QTest::newRow("disconnecting: nothing") << int(VpnState::disconnecting) << 1 << 0 << 0 << false;
    }

    void toggle()
    {
        QFETCH(int, state);
        QFETCH(int, selected);
        QFETCH(int, stops);
        QFETCH(int, starts);
        QFETCH(bool, ownConfig);
        // Set directly and not through push, so no event is sent. The controller made by init has
        // already read the old state, which is why a new one is built next.
        m_core->state = VpnState(state);
        makeController(options()); // picks the core's state up
        QCOMPARE(rt().status, VpnState(state));
        AdGateController gate(m_vpn.get(), [] { return AdsPolicy(); }, [] { return QList<ConfigEntry>{}; });
        SelectedConnectState selection;
        // For 0 the selection is left unset. Otherwise the last field marks the entry as free, and
        // that must come out inverted as ownConfig in the recorded start.
        if (selected)
            selection.set(SelectedConnect{kLink, QStringLiteral("Tr"), selected == 2});
        await(connectOrToggleWith(ConnectReads{m_vpn.get(), &selection, &gate}));
        QCOMPARE(m_core->stops, stops);
        QCOMPARE(m_core->starts.size(), starts);
        // The list is empty in rows that expect no start, so index 0 may be read only here.
        if (starts) {
            QCOMPARE(m_core->starts[0].ownConfig, ownConfig);
            QCOMPARE(m_core->starts[0].sessionLimitMinutes, 0);
        }
    }
};

QTEST_GUILESS_MAIN(VpnControllerTest)
#include "tst_VpnController.moc"
