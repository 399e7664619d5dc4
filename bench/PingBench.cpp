// Speed and pacing of latency batches. Each path measures 500 configs whose peers answer after
// 50 ms, so ten workers can at best finish in ceil(500 / 10) x 50 ms:
//   engine: the engine stand-in answers every delay query after 50 ms; the ideal adds the
//           engine's start, measured in the same round;
//   direct: WebSocket handshake pings against a local server (in a child process, so that its
//           work is not counted as ours) that answers each upgrade request after 50 ms.
// Printed: wall time against the ideal as a ratio, the peak number of measurements in flight
// as the peers saw it (never more than 10), and this process's CPU time per measurement. Each
// figure is the best of three rounds.
//
// usage: bench_ping            (the engine stand-in is expected beside this executable)
//        bench_ping --serve    (internal: the direct path's server)

#include "HandshakeServer.h"
#include "latency/PingService.h"
#include "latency/RealPing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace zelvo;

namespace {

constexpr int kConfigs = 500;
constexpr int kWorkers = 10;
constexpr int kAnswerMs = 50;
constexpr int kRounds = 3;
const QString kUuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QStringList configs(quint16 port, const QString &transport)
{
    QStringList texts;
    for (int i = 0; i < kConfigs; ++i)
        texts << QStringLiteral("vless://%1@127.0.0.1:%2?encryption=none&security=none%3#n%4")
                     .arg(kUuid).arg(port).arg(transport).arg(i);
    return texts;
}

struct Round {
    double wallMs = 0;
    double idealMs = 0;
    double cpuUsPerMeasurement = 0;
    int peak = 0;
    int answered = 0;
    double ratio() const { return wallMs / idealMs; }
};

int peakFromQueryLog(const QString &path)
{
    QFile file(path);
    int peak = 0;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n'))
            peak = std::max(peak, line.split(' ').value(0).toInt());
    }
    return peak;
}

int answeredCount(const RealPing::Latencies &results)
{
    return int(std::count_if(results.begin(), results.end(), [](const auto &r) { return r.has_value(); }));
}

const double kBatchIdealMs = std::ceil(double(kConfigs) / kWorkers) * kAnswerMs;

QCoro::Task<Round> engineRound(QString queryLog)
{
    QFile::remove(queryLog);
    const QStringList texts = configs(443, QString());
    PingService service;
    QElapsedTimer watch;

    // The engine's start alone, with the same configuration.
    watch.start();
    if (!co_await service.start(texts))
        co_return Round{};
    const double startMs = watch.nsecsElapsed() / 1e6;
    co_await service.stop();

    const RealPing ping(&service);
    const double cpu0 = cpuSeconds();
    watch.restart();
    const auto results = co_await ping.pingBatch(texts);
    Round r;
    r.wallMs = watch.nsecsElapsed() / 1e6;
    r.cpuUsPerMeasurement = (cpuSeconds() - cpu0) * 1e6 / kConfigs;
    r.idealMs = kBatchIdealMs + startMs;
    r.peak = peakFromQueryLog(queryLog);
    r.answered = answeredCount(results);
    co_return r;
}

QCoro::Task<Round> directRound(QProcess *server, quint16 port)
{
    const QStringList texts = configs(port, QStringLiteral("&type=ws&path=%2Fbench"));
    const RealPing ping(nullptr);
    const double cpu0 = cpuSeconds();
    QElapsedTimer watch;
    watch.start();
    const auto results = co_await ping.handshakeBatch(texts);
    Round r;
    r.wallMs = watch.nsecsElapsed() / 1e6;
    r.cpuUsPerMeasurement = (cpuSeconds() - cpu0) * 1e6 / kConfigs;
    r.idealMs = kBatchIdealMs;
    r.answered = answeredCount(results);
    // Ask the server for the most upgrade requests it had waiting at once, then reset it.
    server->write("peak\n");
    while (!server->canReadLine())
        co_await qCoro(server, &QProcess::readyReadStandardOutput);
    r.peak = server->readLine().trimmed().toInt();
    co_return r;
}

Round best(const QList<Round> &rounds)
{
    Round b = rounds.first();
    for (const Round &r : rounds) {
        if (r.ratio() < b.ratio())
            b = r;
    }
    return b;
}

void print(const char *path, const Round &r)
{
    std::printf("%-8s wall %8.1f ms   ideal %8.1f ms   ratio %.3fx   peak in flight %2d   CPU %7.1f us/measurement   "
                "answered %d/%d\n",
                path, r.wallMs, r.idealMs, r.ratio(), r.peak, r.cpuUsPerMeasurement, r.answered, kConfigs);
}

QCoro::Task<int> run()
{
    const QString standin = QCoreApplication::applicationDirPath() + QStringLiteral("/engine-standin");
    if (!QFile::exists(standin)) {
        std::fprintf(stderr, "bench_ping: %s is missing\n", qPrintable(standin));
        co_return 1;
    }
    QTemporaryDir dir;
    const QString queryLog = dir.filePath(QStringLiteral("queries.log"));
    qputenv("ZELVO_SINGBOX", standin.toLocal8Bit());
    qputenv("ZELVO_STANDIN_DELAY_MS", QByteArray::number(kAnswerMs));
    qputenv("ZELVO_STANDIN_QUERY_LOG", queryLog.toLocal8Bit());

    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    while (!server.canReadLine() && server.state() != QProcess::NotRunning)
        co_await qCoro(&server, &QProcess::readyReadStandardOutput);
    const quint16 port = quint16(server.readLine().trimmed().toUInt());
    if (port == 0) {
        std::fprintf(stderr, "bench_ping: the handshake server did not start\n");
        co_return 1;
    }

    QList<Round> engine, direct;
    for (int i = 0; i < kRounds; ++i) {
        engine << co_await engineRound(queryLog);
        direct << co_await directRound(&server, port);
    }
    server.closeWriteChannel();
    server.waitForFinished(3000);

    std::printf("%d configs, %d workers, peers answer after %d ms: ideal batch %.0f ms (best of %d rounds)\n",
                kConfigs, kWorkers, kAnswerMs, kBatchIdealMs, kRounds);
    print("engine", best(engine));
    print("direct", best(direct));
    std::printf("(engine ideal = batch ideal + the engine's start measured in the same round; goal: ratio <= 1.10, "
                "peak <= 10)\n");
    const bool ok = best(engine).peak <= kWorkers && best(direct).peak <= kWorkers &&
                    best(engine).answered == kConfigs && best(direct).answered == kConfigs;
    co_return ok ? 0 : 1;
}

// The direct path's server: prints its port, answers "peak" lines on standard input.
int serve(QCoreApplication &app)
{
    zelvo::test::HandshakeServer server;
    server.setScript({"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
                      kAnswerMs, false, false});
    if (!server.listen())
        return 1;
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
        if (n <= 0) {
            app.quit();
            return;
        }
        std::printf("%d\n", server.peakWaiting());
        std::fflush(stdout);
        server.resetPeak();
    });
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--serve")
        return serve(app);
    int rc = 1;
    QTimer::singleShot(0, &app, [&rc] {
        [](int *rc) -> QCoro::Task<> {
            *rc = co_await run();
            QCoreApplication::quit();
        }(&rc);
    });
    app.exec();
    return rc;
}
