// The engine ping service and engine batches against the engine stand-in (a separate process
// serving the control API on 127.0.0.1:28266), and the ping command.

#include "HandshakeServer.h"
#include "fixtures/TestHelpers.h"
#include "latency/PingService.h"
#include "latency/RealPing.h"

#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

namespace {

const QString kUuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");

// The extra part has to be filled in last: it holds escapes such as %2F, and a later arg() would
// take the %2 in them for its own placeholder.
QString tcpLink(quint16 port = 443, const QString &extra = {})
{
    return QStringLiteral("vless://%1@127.0.0.1:%2?encryption=none&security=none%3#v").arg(kUuid).arg(port).arg(extra);
}
QString wsLink(quint16 port) { return tcpLink(port, QStringLiteral("&type=ws&path=%2Fzws")); }
// Delay queries for this kind of link use the https test URL, while those for the tcp link use the
// HTTP one. The query log can therefore tell a batch of these from a batch of tcp links.
QString xhttpLink() { return tcpLink(443, QStringLiteral("&type=xhttp&path=%2Fx&mode=auto")); }
QString wireguardLink()
{
    return QStringLiteral("wireguard://cHJpdmF0ZWtleQ%3D%3D@127.0.0.1:2408?peer=cGVlcmtleQ%3D%3D&address=10.0.0.2/32#wg");
}

// The stand-in's fixed delay for a tag.
int standinDelay(const QString &tag)
{
    int sum = 0;
    for (char c : tag.toUtf8())
        sum += uchar(c);
    return 20 + sum % 180;
}

// Short limits keep the failing starts and the stubborn engines quick. startFailures depends on
// them: its time limits are chosen around the 3 s and 1 s given here. The host name is the one
// that the logged test URLs are compared with.
PingService::Options quickOptions()
{
    PingService::Options o;
    o.testHost = QStringLiteral("ping.test");
    o.apiWait = 3s;
    o.stopGrace = 1s;
    return o;
}

// The short service wait lets a single ping give up on a busy service and turn to the server
// itself, which overlappingBatches needs.
RealPing::Options directLimits()
{
    RealPing::Options o;
    o.wsAnswer = 1s;
    o.serviceWait = 200ms;
    return o;
}

// Lines of the stand-in's query log: in-flight count, tag, test URL.
struct Query {
    // Counts the query itself: three workers at once give a peak of 3.
    int inFlight;
    QString tag;
    QString url;
};
// A log that cannot be opened gives an empty list, the same as a log without queries. A line
// counts if it splits into exactly three parts at its spaces, which also drops the empty piece
// after the last newline.
QList<Query> readQueries(const QString &path)
{
    QList<Query> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3)
            out.append({parts[0].toInt(), QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2])});
    }
    return out;
}

// Returns 0 for an empty list.
int peakInFlight(const QList<Query> &queries)
{
    int p = 0;
    for (const Query &q : queries)
        p = std::max(p, q.inFlight);
    return p;
}

// Whether the process id is still taken: a zombie counts, as the sweep counts it.
bool processExists(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

// Gives -1 if the file cannot be opened and 0 if it holds no number yet. processExists() treats
// both as no process before it calls kill(), for which 0 and -1 mean whole groups of processes.
qint64 readPid(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : -1;
}

} // namespace

class TestPingService : public QObject
{
    Q_OBJECT

    QString m_dir;
    QString m_log;
    QString m_pidFile;
    QString m_standin;

private Q_SLOTS:
    void initTestCase()
    {
        m_standin = builtExecutable(QStringLiteral("engine-standin"));
        QVERIFY2(QFile::exists(m_standin), qPrintable(m_standin));
    }

    void init()
    {
        // The function's name does not include the data row, so the rows of one function use the
        // same path.
        m_dir = freshDir(QString::fromLatin1(QTest::currentTestFunction()));
        m_log = m_dir + QStringLiteral("/queries.log");
        m_pidFile = m_dir + QStringLiteral("/pid");
    }

    void delaysThroughEngine()
    {
        EnvGuard env({{"ZELVO_SINGBOX", m_standin.toLocal8Bit()}, {"ZELVO_STANDIN_QUERY_LOG", m_log.toLocal8Bit()}});
        PingService service(quickOptions());
        // The second text does not parse but keeps its place: tags are numbered by position in
        // this list, so the texts that do parse get out_0, out_2 and out_3.
        const QStringList texts{tcpLink(), QStringLiteral("not a config"), wireguardLink(), xhttpLink()};
        QVERIFY(await(service.start(texts)));

        QCOMPARE(service.port(), std::optional<quint16>(28266));
        QCOMPARE(service.tagFor(0), std::optional<QString>(QStringLiteral("out_0")));
        // No tag for a text that did not parse, nor for an index past either end of the list.
        QCOMPARE(service.tagFor(1), std::nullopt);
        QCOMPARE(service.tagFor(4), std::nullopt);
        QCOMPARE(service.tagFor(-1), std::nullopt);
        // The configuration is the user's alone and carries the control API's secret.
        const QString config = service.configFile();
        // Owner-only modes on the file as well as on its folder.
        QCOMPARE(unixMode(config), 0600);
        QCOMPARE(unixMode(QFileInfo(config).absolutePath()), 0700);
        QFile file(config);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto json = parseJson(QString::fromUtf8(file.readAll()));
        QVERIFY(json);
        const OJson api = (*json)["experimental"]["clash_api"];
        QCOMPARE(QString::fromStdString(api["external_controller"].get<std::string>()), QStringLiteral("127.0.0.1:28266"));
        QVERIFY(api["secret"].get<std::string>().size() >= 32);

        QCOMPARE(await(service.delayResult(0)), PingResult::ok(standinDelay(QStringLiteral("out_0"))));
        // Answered without asking the engine: the log below has no entry for out_1.
        QCOMPARE(await(service.delayResult(1)), PingResult::failed(QStringLiteral("unreachable")));
        QCOMPARE(await(service.delayResult(2)), PingResult::ok(standinDelay(QStringLiteral("out_2"))));
        // delay() gives just the number. It is the second measurement of this text, and so adds a
        // single query to the log.
        QCOMPARE(await(service.delay(2)), std::optional<int>(standinDelay(QStringLiteral("out_2"))));
        QCOMPARE(await(service.delayResult(3)), PingResult::ok(standinDelay(QStringLiteral("out_3"))));

        const QList<Query> queries = readQueries(m_log);
        QStringList tags;
        for (const Query &q : queries) {
            tags << q.tag;
            // The comparison is case-sensitive, so the capital HTTP is part of what is checked.
            // Only the xhttp text at index 3 is measured over https.
            QCOMPARE(q.url, q.tag == QLatin1String("out_3") ? QStringLiteral("https://ping.test/generate_204")
                                                              : QStringLiteral("HTTP://ping.test/generate_204"));
        }
        // WireGuard: two queries on the first measurement, one afterwards.
        QCOMPARE(tags, QStringList({"out_0", "out_2", "out_2", "out_2", "out_3"}));

        // Stopping forgets the port and the tags and removes the configuration together with its
        // folder. The path was copied beforehand for that reason, and a later measurement fails
        // instead of waiting for an engine.
        await(service.stop());
        QCOMPARE(service.port(), std::nullopt);
        QCOMPARE(service.tagFor(0), std::nullopt);
        QVERIFY(!QFile::exists(config));
        QVERIFY(!QFileInfo::exists(QFileInfo(config).absolutePath()));
        QCOMPARE(await(service.delayResult(0)), PingResult::failed(QStringLiteral("unreachable")));
    }

    void engineAnswers_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<PingResult>("expected");

        // The engine's message is shown with the spaces around it removed.
        QTest::newRow("non-200 with a message") << QByteArray("504")
                                                << QByteArray("{\"message\": \"  context deadline exceeded \"}")
                                                << PingResult::failed(QStringLiteral("context deadline exceeded"));
        // An empty message would tell the user nothing, so the general text takes its place.
        QTest::newRow("non-200 with an empty message") << QByteArray("502") << QByteArray("{\"message\": \"\"}")
                                                       << PingResult::failed(QStringLiteral("unreachable"));
        QTest::newRow("non-200, body not JSON") << QByteArray("500") << QByteArray("<html>oops</html>")
                                                << PingResult::failed(QStringLiteral("unreachable"));
        // With status 200 the message is not used, even when the delay is absent.
        QTest::newRow("200 without a delay") << QByteArray("200") << QByteArray("{\"message\": \"x\"}")
                                             << PingResult::failed(QStringLiteral("unreachable"));
        // The fraction is cut off, not rounded: 41.7 gives 41, where rounding would give 42.
        QTest::newRow("200 with a fractional delay") << QByteArray("200") << QByteArray("{\"delay\": 41.7}")
                                                     << PingResult::ok(41);
        // A double this large does not fit an int, and converting it anyway is undefined in C++,
        // so it has to be turned down first.
        QTest::newRow("200 with a delay too large for a number of ms") << QByteArray("200") << QByteArray("{\"delay\": 1e300}")
                                                                       << PingResult::failed(QStringLiteral("unreachable"));
    }

    void engineAnswers()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(PingResult, expected);
        EnvGuard env({{"ZELVO_SINGBOX", m_standin.toLocal8Bit()},
                      {"ZELVO_STANDIN_DELAY_STATUS", status},
                      {"ZELVO_STANDIN_DELAY_BODY", body}});
        PingService service(quickOptions());
        QVERIFY(await(service.start({tcpLink()})));
        QCOMPARE(await(service.delayResult(0)), expected);
        await(service.stop());
    }

    void answerNotUtf8()
    {
        // The bytes FF and FE never occur in valid UTF-8. The result carries the decoder's
        // complaint, not the general "unreachable" that other unusable bodies get.
        EnvGuard env({{"ZELVO_SINGBOX", m_standin.toLocal8Bit()},
                      {"ZELVO_STANDIN_DELAY_STATUS", "500"},
                      {"ZELVO_STANDIN_DELAY_BODY", "{\"message\": \"\xff\xfe\"}"}});
        PingService service(quickOptions());
        QVERIFY(await(service.start({tcpLink()})));
        const PingResult result = await(service.delayResult(0));
        QVERIFY(!result.delay);
        QVERIFY2(result.error->contains(QLatin1String("UTF-8")), qPrintable(*result.error));
        await(service.stop());
    }

    // The control API answers only to this start's secret; an unknown tag is the engine's message.
    void controlApiSecretAndUnknownTag()
    {
        EnvGuard env({{"ZELVO_SINGBOX", m_standin.toLocal8Bit()}});
        PingService service(quickOptions());
        QVERIFY(await(service.start({tcpLink()})));
        // Built by hand to go round the service's own secret: the tag exists and the secret is
        // wrong, so the refusal can come from the secret alone.
        PingService::Query query{28266, QStringLiteral("out_0"), service.testUrl(false), QStringLiteral("guess")};
        QCOMPARE(await(PingService::queryDelay(query)), PingResult::failed(QStringLiteral("Unauthorized")));

        QFile file(service.configFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Now the secret is right and the tag is wrong. It must be read before stop(), which
        // removes the configuration file.
        query.secret = QString::fromStdString((*parseJson(QString::fromUtf8(file.readAll())))["experimental"]["clash_api"]["secret"]);
        query.tag = QStringLiteral("no such tag");
        QCOMPARE(await(PingService::queryDelay(query)), PingResult::failed(QStringLiteral("proxy not found")));
        await(service.stop());

        // No engine any more: the failure's own text.
        const PingResult refused = await(PingService::queryDelay(query));
        QVERIFY(!refused.delay);
        QVERIFY2(refused.error->contains(QLatin1String("refused"), Qt::CaseInsensitive), qPrintable(*refused.error));
    }

    // Neither text yields an outbound, yet the start succeeds and has a port. Both measurements
    // then fail without a query reaching the engine.
    void nothingParsesStillStarts()
    {
        EnvGuard env({{"ZELVO_SINGBOX", m_standin.toLocal8Bit()}, {"ZELVO_STANDIN_QUERY_LOG", m_log.toLocal8Bit()}});
        PingService service(quickOptions());
        QVERIFY(await(service.start({QStringLiteral("junk"), QStringLiteral("vless://")})));
        QVERIFY(service.port());
        QCOMPARE(await(service.delayResult(0)), PingResult::failed(QStringLiteral("unreachable")));
        QCOMPARE(await(service.delayResult(1)), PingResult::failed(QStringLiteral("unreachable")));
        QVERIFY(readQueries(m_log).isEmpty());
        await(service.stop());
    }

    // ZELVO_SINGBOX naming a missing file: the next places are tried.
    void engineLookup()
    {
        const QString home = m_dir + QStringLiteral("/home");
        QVERIFY(QDir().mkpath(home + QStringLiteral("/go/bin")));
        // HOME is moved as well, so that an engine in the real home folder is not picked up and
        // the first start fails as intended.
        EnvGuard env({{"ZELVO_SINGBOX", (m_dir + QStringLiteral("/missing/sing-box")).toLocal8Bit()},
                      {"HOME", home.toLocal8Bit()}});
        PingService service(quickOptions());
        QVERIFY(!await(service.start({tcpLink()})));
        QVERIFY(!service.port());

        // Nothing but this link has changed since the failed start. The places are therefore
        // searched again at each start, and a service whose start failed can be used again.
        QVERIFY(QFile::link(m_standin, home + QStringLiteral("/go/bin/sing-box")));
        QVERIFY(await(service.start({tcpLink()})));
        QCOMPARE(await(service.delayResult(0)), PingResult::ok(standinDelay(QStringLiteral("out_0"))));
        await(service.stop());
    }

    void startFailures_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("atMostMs");
        // The limit of 2000 ms is below the 3 s allowed for the control API, so a start that sat
        // out the whole wait after the engine's exit would fail here.
        QTest::newRow("engine exits at once: not waited for") << QByteArray("ZELVO_STANDIN_EXIT_LOG")
                                                              << QByteArray("FATAL[0000] decode config") << 2000;
        // The limit of 6000 ms leaves room for the full 3 s wait and the 1 s grace for stopping.
        QTest::newRow("control API never opens") << QByteArray("ZELVO_STANDIN_NO_API") << QByteArray("1") << 6000;
    }

    void startFailures()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(int, atMostMs);
        EnvGuard env({{"ZELVO_SINGBOX", m_standin.toLocal8Bit()},
                      {variable.constData(), value},
                      {"ZELVO_STANDIN_PID_FILE", m_pidFile.toLocal8Bit()}});
        PingService service(quickOptions());
        QElapsedTimer watch;
        watch.start();
        QVERIFY(!await(service.start({tcpLink()})));
        QVERIFY(watch.elapsed() < atMostMs);
        // Stopping after a failed start has to work too, and no engine process may remain
        // afterwards.
        await(service.stop());
        QVERIFY(!processExists(readPid(m_pidFile)));
    }

    // Stopping waits until the engine has exited, killing one that ignores the request, so the
    // next start gets the control port.
    void stopEndsTheEngine_data()
    {
        QTest::addColumn<bool>("ignoresTerm");
        QTest::newRow("engine that ends on request") << false;
        QTest::newRow("engine that ignores the request") << true;
    }

    void stopEndsTheEngine()
    {
        QFETCH(bool, ignoresTerm);
        EnvGuard env({{"ZELVO_SINGBOX", m_standin.toLocal8Bit()},
                      {"ZELVO_STANDIN_IGNORE_TERM", ignoresTerm ? std::optional<QByteArray>("1") : std::nullopt},
                      {"ZELVO_STANDIN_PID_FILE", m_pidFile.toLocal8Bit()}});
        PingService::Options options = quickOptions();
        // An engine that ignores the request is killed after this grace, so a short one keeps that
        // row quick.
        options.stopGrace = 300ms;
        PingService service(options);
        QVERIFY(await(service.start({tcpLink()})));
        const qint64 first = readPid(m_pidFile);
        QVERIFY(processExists(first));
        QVERIFY(await(service.start({tcpLink(), tcpLink(444)}))); // a start begins with a stop
        // A zombie would still count as existing, so the first engine must have been reaped as
        // well as ended by the time the second start returns.
        QVERIFY(!processExists(first));
        const qint64 second = readPid(m_pidFile);
        QVERIFY(second != first);
        // Index 1 exists only in the second list, so the answer, 148 ms for out_1, shows that the
        // new engine is the one being asked.
        QCOMPARE(await(service.delayResult(1)), PingResult::ok(standinDelay(QStringLiteral("out_1"))));
        await(service.stop());
        QVERIFY(!processExists(second));
    }

    void engineBatchWorkers_data()
    {
        QTest::addColumn<int>("texts");
        QTest::addColumn<int>("peak");
        // There is a worker for each text up to ten: 3 texts give 3 and 50 texts give 10.
        QTest::newRow("3 texts, 3 workers") << 3 << 3;
        QTest::newRow("50 texts, 10 workers") << 50 << 10;
    }

    void engineBatchWorkers()
    {
        QFETCH(int, texts);
        QFETCH(int, peak);
        // The fixed 300 ms keep the queries open long enough to overlap, so the peak in the log
        // shows the number of workers. They also make the expected result the same for each text.
        EnvGuard env({{"ZELVO_SINGBOX", m_standin.toLocal8Bit()},
                      {"ZELVO_STANDIN_QUERY_LOG", m_log.toLocal8Bit()},
                      {"ZELVO_STANDIN_DELAY_MS", "300"},
                      {"ZELVO_STANDIN_PID_FILE", m_pidFile.toLocal8Bit()}});
        // The same link repeated: duplicates are not merged, and each copy gets its own query and
        // its own result.
        const QStringList list(texts, tcpLink());

        PingService service(quickOptions());
        const RealPing ping(&service, directLimits());
        QList<int> reported;
        // The callback may run in any order, so the number of reports is checked and not their
        // sequence.
        const auto results = await(ping.pingBatch(list, [&](int i, std::optional<int>) { reported << i; }));
        QCOMPARE(results, RealPing::Latencies(texts, 300));
        QCOMPARE(reported.size(), texts);
        QCOMPARE(peakInFlight(readQueries(m_log)), peak);
        QCOMPARE(readQueries(m_log).size(), texts);
        // The batch ended its engine.
        QCOMPARE(service.port(), std::nullopt);
        QVERIFY(!processExists(readPid(m_pidFile)));
    }

    // Without an engine the batch measures the servers directly.
    void batchFallsBackWithoutEngine()
    {
        // The named engine does not exist and HOME holds none, so the service cannot start and the
        // batch takes its other route.
        EnvGuard env({{"ZELVO_SINGBOX", (m_dir + QStringLiteral("/none")).toLocal8Bit()}, {"HOME", m_dir.toLocal8Bit()}});
        HandshakeServer server;
        QVERIFY(server.listen());
        PingService service(quickOptions());
        const RealPing ping(&service, directLimits());
        const auto results = await(ping.pingBatch({wsLink(server.port()), QStringLiteral("junk")}));
        QVERIFY(results[0]);
        QCOMPARE(results[1], std::nullopt);
        // The junk text caused no connection. This has to be checked before the single ping below,
        // which makes a request of its own.
        QCOMPARE(server.requests().size(), 1);
        const PingResult one = await(ping.pingOne(wsLink(server.port())));
        QVERIFY(one.delay);
        QCOMPARE(await(ping.pingOne(QStringLiteral("junk"))), PingResult::failed(QStringLiteral("invalid config")));
    }

    void pingOneThroughEngine()
    {
        EnvGuard env({{"ZELVO_SINGBOX", m_standin.toLocal8Bit()}});
        PingService service(quickOptions());
        const RealPing ping(&service, directLimits());
        QCOMPARE(await(ping.pingOne(tcpLink())), PingResult::ok(standinDelay(QStringLiteral("out_0"))));
        // The single ping stopped the engine it had started.
        QCOMPARE(service.port(), std::nullopt);
        // A text without a place in the engine gets a TCP ping, which has nothing to reach.
        QCOMPARE(await(ping.pingBatch({QStringLiteral("not a config"), tcpLink()})),
                 RealPing::Latencies({std::nullopt, standinDelay(QStringLiteral("out_1"))}));
        // A single ping names the reason, whereas a batch gives just an empty place for the same
        // text.
        QCOMPARE(await(ping.pingOne(QStringLiteral("not a config"))), PingResult::failed(QStringLiteral("invalid config")));
        {
            // Adds to the outer guard, which still names the engine. It takes effect because
            // pingOne starts a new engine, which inherits the environment of that moment.
            EnvGuard failing({{"ZELVO_STANDIN_DELAY_STATUS", "504"},
                              {"ZELVO_STANDIN_DELAY_BODY", "{\"message\": \"context deadline exceeded\"}"}});
            QCOMPARE(await(ping.pingOne(tcpLink())), PingResult::failed(QStringLiteral("context deadline exceeded")));
        }
    }

    // One batch at a time on the service: a second batch waits for the first and never reads
    // its tags or port; a single measurement that cannot wait measures the server directly.
    void overlappingBatches()
    {
        EnvGuard env({{"ZELVO_SINGBOX", m_standin.toLocal8Bit()},
                      {"ZELVO_STANDIN_QUERY_LOG", m_log.toLocal8Bit()},
                      {"ZELVO_STANDIN_DELAY_MS", "100"}});
        HandshakeServer server;
        QVERIFY(server.listen());
        server.setScript({"HTTP/1.1 101 Switching Protocols\r\n\r\n", 5, false, false});
        PingService service(quickOptions());
        const RealPing ping(&service, directLimits());

        const QStringList first(5, tcpLink());
        // A different kind of link from the first batch, so that the URLs in the log show which
        // batch a query belongs to.
        const QStringList second(5, xhttpLink());
        // All three are called before any of them is awaited, so they compete for the one service.
        // The first batch is called first and is expected to get it first.
        auto a = ping.pingBatch(first);
        auto b = ping.pingBatch(second);
        auto one = ping.pingOne(wsLink(server.port()));
        const auto ra = await(std::move(a));
        const auto rb = await(std::move(b));
        const PingResult single = await(std::move(one));

        QCOMPARE(ra, RealPing::Latencies(5, 100));
        QCOMPARE(rb, RealPing::Latencies(5, 100));
        QVERIFY(single.delay);
        QVERIFY(*single.delay < 100);
        QCOMPARE(server.requests().size(), 1);
        QStringList urls;
        for (const Query &q : readQueries(m_log))
            urls << q.url;
        // Five HTTP queries and then five https ones: no query of the second batch came before the
        // first batch had finished asking.
        QCOMPARE(urls, QStringList(5, QStringLiteral("HTTP://ping.test/generate_204")) +
                           QStringList(5, QStringLiteral("https://ping.test/generate_204")));
        // A lease that was not given back would keep later batches waiting.
        QVERIFY(!service.isLeased());
    }

    // A ping killed mid-batch leaves its configuration (with every config's credentials) in a
    // private folder of the temporary directory, which the sweep removes once its processes are
    // gone. Names made first by someone else, among them every name a clock-based scheme would
    // have given, do not keep the batch from its engine.
    void interruptedBatchLeavesNothing()
    {
        const QString tmp = m_dir + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(tmp));
        // Every name of a window a moment ahead; the batch starts inside it.
        const qint64 from = QDateTime::currentMSecsSinceEpoch() + 500;
        // 2500 milliseconds times 5 attempts makes 12500 folders, each holding a name that a
        // clock-based scheme could come up with in that time.
        for (qint64 ms = from; ms < from + 2500; ++ms) {
            for (int attempt = 0; attempt < 5; ++attempt)
                QVERIFY(QDir().mkdir(tmp + QStringLiteral("/zelvo-ping-") + QString::number(ms * 1000 + attempt, 36) +
                                     QStringLiteral(".json")));
        }
        while (QDateTime::currentMSecsSinceEpoch() < from)
            QTest::qWait(10);
        // The 30 s delay keeps the command in the middle of its ping until it is killed. TMPDIR
        // sends its configuration to this test's own folder.
        EnvGuard env({{"ZELVO_SINGBOX", m_standin.toLocal8Bit()}, {"TMPDIR", tmp.toLocal8Bit()},
                      {"ZELVO_STANDIN_PID_FILE", m_pidFile.toLocal8Bit()}, {"ZELVO_STANDIN_DELAY_MS", "30000"}});
        QProcess cli;
        cli.setStandardOutputFile(QProcess::nullDevice());
        cli.start(builtExecutable(QStringLiteral("zelvonet-cli")), {QStringLiteral("ping"), tcpLink()});
        QVERIFY(cli.waitForStarted());
        // Once the pid file is filled the engine is running, and so its configuration has been
        // written.
        QTRY_VERIFY_WITH_TIMEOUT(readPid(m_pidFile) > 0, 10000);
        const qint64 engine = readPid(m_pidFile);
        // kill() cannot be caught, so the command gets no chance to clean up after itself.
        cli.kill();
        QVERIFY(cli.waitForFinished(5000));
        // The test sends the engine no signal; it has to end once the command is gone. The sweep
        // below must wait for this, since it keeps folders whose processes are still there.
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(engine), 5000);
        // The wildcard also matches the folders made above. The pattern asks for exactly 16
        // letters or digits after the prefix, which rules out names ending in ".json".
        const QStringList left = QDir(tmp).entryList({QStringLiteral("zelvo-ping-*")}, QDir::Dirs).filter(QRegularExpression(QStringLiteral("^zelvo-ping-[0-9a-z]{16}$")));
        QCOMPARE(left.size(), 1);
        QVERIFY(QFile::exists(tmp + QLatin1Char('/') + left[0] + QStringLiteral("/config.json")));

        // Beside it: a batch of this process still running, and a configuration file an earlier
        // version left in the folder itself.
        const QString running = tmp + QStringLiteral("/zelvo-ping-stillrunning");
        QVERIFY(QDir().mkdir(running));
        QFile pids(running + QStringLiteral("/pids"));
        QVERIFY(pids.open(QIODevice::WriteOnly));
        // The id of this test process, which certainly exists, marks the folder as in use.
        pids.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        pids.close();
        QFile legacy(tmp + QStringLiteral("/zelvo-ping-abc123.json"));
        QVERIFY(legacy.open(QIODevice::WriteOnly));
        legacy.write("{\"password\":\"x\"}");
        // The bytes must reach the file before its time is set back, because a write at close()
        // would make it look new again.
        QVERIFY(legacy.flush());
        QVERIFY(legacy.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
        legacy.close();

        // The two are the killed command's folder and the old file. The count also shows that the
        // 12500 folders made above and the running batch's folder were left alone.
        QCOMPARE(PingService::removeStaleConfigs(tmp), 2);
        QVERIFY(!QFileInfo::exists(tmp + QLatin1Char('/') + left[0]));
        QVERIFY(!legacy.exists());
        QVERIFY(QFileInfo::exists(running));
    }

    // zelvonet-cli ping: one line per result as it arrives.
    void cliPing()
    {
        EnvGuard env({{"ZELVO_SINGBOX", m_standin.toLocal8Bit()}});
        HandshakeServer server;
        QVERIFY(server.listen());
        // Runs the command to its end and returns its exit code and its output lines. Waiting
        // through a spy keeps this process's event loop turning, which the handshake server needs
        // in order to answer; waitForFinished() would block it and the pings would time out.
        const auto run = [](const QStringList &args) {
            QProcess p;
            p.start(builtExecutable(QStringLiteral("zelvonet-cli")), args);
            QSignalSpy done(&p, &QProcess::finished);
            if (!done.wait(30000))
                p.kill();
            return std::pair<int, QList<QByteArray>>(p.exitCode(), p.readAllStandardOutput().trimmed().split('\n'));
        };

        auto [code, lines] = run({QStringLiteral("ping"), tcpLink()});
        QCOMPARE(code, 0);
        // With 147 ms for out_0 the line reads {"index":0,"delay":147,"error":null}.
        QCOMPARE(lines, QList<QByteArray>({"{\"index\":0,\"delay\":" + QByteArray::number(standinDelay("out_0")) +
                                           ",\"error\":null}"}));

        {
            // Without an engine a single text is measured directly; the failure's text is shown.
            EnvGuard noEngine({{"ZELVO_SINGBOX", (m_dir + QStringLiteral("/none")).toLocal8Bit()}, {"HOME", m_dir.toLocal8Bit()}});
            // Listening on port 0 finds a free port. Closing the listener again leaves nothing on
            // it, so the connection is refused at once.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            const quint16 closed = probe.serverPort();
            probe.close();
            std::tie(code, lines) = run({QStringLiteral("ping"), tcpLink(closed)});
            // Exit code 1 stands for a run without a single success; the list further down has one
            // failure among three and still ends with 0.
            QCOMPARE(code, 1);
            QCOMPARE(lines, QList<QByteArray>({"{\"index\":0,\"delay\":null,\"error\":\"Connection refused\"}"}));
        }
        std::tie(code, lines) = run({QStringLiteral("ping"), QStringLiteral("--direct"), QStringLiteral("junk")});
        QCOMPARE(code, 1);
        QCOMPARE(lines, QList<QByteArray>({"{\"index\":0,\"delay\":null,\"error\":\"invalid config\"}"}));

        QFile list(m_dir + QStringLiteral("/list.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // Mixes both line endings with a blank line. The blank line takes no index, so the junk is
        // 1 and the last link 2, and the \r must not become part of the first link.
        list.write((wsLink(server.port()) + QStringLiteral("\r\n\njunk\n") + wsLink(server.port()) + QStringLiteral("\n")).toUtf8());
        list.close();
        std::tie(code, lines) = run({QStringLiteral("ping"), QStringLiteral("--direct"), QStringLiteral("--file"), list.fileName()});
        QCOMPARE(code, 0);
        QCOMPARE(lines.size(), 3);
        // A set, because lines are printed as results arrive and need not follow the order of the
        // file.
        QSet<int> indices;
        for (const QByteArray &line : lines) {
            const auto json = parseJson(QString::fromUtf8(line));
            QVERIFY2(json, line.constData());
            const int index = (*json)["index"].get<int>();
            indices.insert(index);
            QCOMPARE((*json)["delay"].is_number(), index != 1);
            // Null for the junk text as well: with several texts a failure shows as a missing
            // delay, without the "invalid config" that the single text above reported.
            QVERIFY((*json)["error"].is_null());
        }
        QCOMPARE(indices, QSet<int>({0, 1, 2}));
        // One request for each of the two links and none for the junk.
        QCOMPARE(server.requests().size(), 2);

        // No text at all is wrong usage, which has an exit code of its own, apart from the 1 of a
        // failed ping.
        std::tie(code, lines) = run({QStringLiteral("ping")});
        QCOMPARE(code, 2);
    }
};

QTEST_GUILESS_MAIN(TestPingService)
#include "tst_PingService.moc"
