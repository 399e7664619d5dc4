// Resident memory of the config library per thousand configs held, so that its growth with the
// size of the subscriptions is seen. Each size runs in a fresh process of this program: its
// subscriptions (1,000 to 100,000 configs each) are served by a local HTTP server, added, and
// refreshed once with pings that a stand-in answers at once, over a vault store as the app keeps
// it. Printed per 1,000 configs: the resident memory the process holds afterwards beyond what it
// held before (the served bodies are in both), and the peak above that start during the adds
// and the refresh. The reference, from the same run, is the size of the configs' link text per
// 1,000 (UTF-8), the least any copy of the list could take; the ratio says how many times that
// the library holds.
//
// usage: bench_library_memory [SUBSCRIPTIONSxCONFIGS...]   (default: 1x10000 1x50000 1x100000 2x100000)

#include "library/ConfigsController.h"
#include "library/ImportedConfigs.h"
#include "library/Subscriptions.h"
#include "storage/AppStorage.h"
#include "storage/SettingsController.h"
#include "storage/VaultStore.h"
#include "util/Allocator.h"
#include "LibraryBenchFixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QCoro/QCoroTimer>
#include <QCoro/QCoroTask>
#include <cstdio>
#include <optional>

using namespace zelvo;
using namespace zelvo::bench;

namespace {

// The process's resident set and its peak, in KiB, from /proc; nothing where there is none.
struct Resident {
    qint64 currentKiB = 0;
    qint64 peakKiB = 0;
};

std::optional<Resident> resident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    Resident r;
    bool current = false, peak = false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "VmRSS:")
            r.currentKiB = fields[1].toLongLong(&current);
        else if (fields[0] == "VmHWM:")
            r.peakKiB = fields[1].toLongLong(&peak);
    }
    if (!current || !peak)
        return std::nullopt;
    return r;
}

// Starts the peak over again at the present resident set (Linux: "5" to clear_refs).
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

class InstantPinger final : public ConfigPinger
{
public:
    QCoro::Task<> pingBatch(QStringList texts, OnResult onResult, ShouldCancel shouldCancel) override
    {
        for (int i = 0; i < texts.size(); ++i) {
            if (shouldCancel && shouldCancel())
                co_return;
            onResult(i, 10 + (i * 7919) % 300);
        }
    }
    QCoro::Task<Result> pingOne(QString) override { co_return Result{42, std::nullopt}; }
};

// Links as providers serve them: every one different, about 150 characters.
QString link(int sub, int i)
{
    return QStringLiteral("vless://%1-2222-3333-4444-555555555555@10.%2.%3.%4:443?type=ws&security=tls&sni=cdn%5.example&path=%2Fws%6#Sub%7%20Server%20%8")
        .arg(QString::number(10000000 + sub * 100000 + i), QString::number(sub), QString::number(i / 250 % 250),
             QString::number(i % 250), QString::number(i % 17), QString::number(i), QString::number(sub), QString::number(i));
}

// One size, in this process: prints "baselineKiB heldKiB peakKiB linkBytes configs" or an error line.
QCoro::Task<int> measure(int subscriptions, int perSub)
{
    QHash<QByteArray, QByteArray> bodies;
    qint64 linkBytes = 0;
    for (int s = 0; s < subscriptions; ++s) {
        QByteArray body;
        for (int i = 0; i < perSub; ++i) {
            const QByteArray text = link(s, i).toUtf8();
            linkBytes += text.size();
            body += text;
            body += '\n';
        }
        bodies.insert("/s" + QByteArray::number(s), body);
    }
    ServerThread server(bodies);
    bodies.clear(); // the server holds its copy

    QTemporaryDir dir;
    AppStorage storage(std::make_unique<VaultStore>(std::make_shared<MemoryKeychain>(), dir.filePath(QStringLiteral("vault.bin"))),
                       AppStorage::Options{dir.filePath(QStringLiteral("store.json"))});
    SettingsController settings(&storage);
    co_await settings.loaded();
    SubscriptionClient client;
    SubscriptionsController subs(&storage, &client);
    ImportedConfigsController imported(&storage);
    co_await subs.ready();
    co_await imported.ready();
    InstantPinger pinger;
    ConfigsController::Options options;
    options.start = false;
    ConfigsController controller(&storage, &settings, &subs, &imported, &pinger, options);
    co_await controller.restoreCached();

    const auto before = resident();
    if (!before || !resetPeak()) {
        std::printf("error: no resident memory figures on this system\n");
        co_return 1;
    }
    for (int s = 0; s < subscriptions; ++s) {
        const auto added = co_await subs.add(QStringLiteral("Sub %1").arg(s),
                                             QStringLiteral("http://127.0.0.1:%1/s%2").arg(server.port).arg(s));
        if (!added.ok() || added.value->configUris.size() != perSub) {
            std::printf("error: subscription %d could not be added: %s\n", s, qPrintable(added.error));
            co_return 1;
        }
    }
    co_await controller.refresh(true);
    qsizetype held = 0;
    for (const ConfigGroup &g : controller.state().groups)
        held += g.configs.size();
    co_await QCoro::sleepFor(std::chrono::milliseconds(300)); // deferred deletions run
    const auto after = resident();
    if (!after || held != qsizetype(subscriptions) * perSub) {
        std::printf("error: %lld configs listed, %d expected\n", (long long)held, subscriptions * perSub);
        co_return 1;
    }
    std::printf("%lld %lld %lld %lld %lld\n", (long long)before->currentKiB, (long long)after->currentKiB,
                (long long)after->peakKiB, (long long)linkBytes, (long long)held);
    co_return 0;
}

void report(const char *what, double value, double reference)
{
    std::printf("%-50s %9.3f MB  reference (link text per 1,000) %7.3f MB  ratio %.1fx\n", what, value, reference,
                reference > 0 ? value / reference : 0.0);
}

// Runs each size in a fresh process and prints its figures.
int runAll(const QStringList &sizes)
{
    int failed = 0;
    for (const QString &size : sizes) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure"), size});
        const bool finished = child.waitForFinished(30 * 60 * 1000);
        const QByteArray out = child.readAllStandardOutput().trimmed();
        const QList<QByteArray> f = out.split(' ');
        if (!finished || child.exitCode() != 0 || f.size() != 5) {
            std::printf("-- %s: failed (%s)\n", qPrintable(size), out.constData());
            ++failed;
            continue;
        }
        const double baseline = f[0].toDouble(), held = f[1].toDouble(), peak = f[2].toDouble();
        const double linkBytes = f[3].toDouble(), configs = f[4].toDouble();
        const double thousands = configs / 1000.0;
        std::printf("-- %s = %.0f configs (start %.1f MB, held %.1f MB, peak %.1f MB)\n", qPrintable(size), configs,
                    baseline / 1024.0, held / 1024.0, peak / 1024.0);
        const double reference = linkBytes / thousands / 1e6;
        report("resident memory held per 1,000 configs", (held - baseline) / 1024.0 / thousands, reference);
        report("peak while adding and refreshing, per 1,000", (peak - baseline) / 1024.0 / thousands, reference);
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}

std::optional<std::pair<int, int>> parseSize(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    const int subscriptions = parts.value(0).toInt(), perSub = parts.value(1).toInt();
    if (parts.size() != 2 || subscriptions < 1 || perSub < 1 || perSub > SubscriptionsController::kMaxConfigs
        || qint64(subscriptions) * perSub > SubscriptionsController::kMaxTotalConfigs)
        return std::nullopt;
    return std::pair{subscriptions, perSub};
}

} // namespace

int main(int argc, char **argv)
{
    tuneAllocator(); // as the app does at start
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QStringList args = app.arguments().mid(1);
    const auto usage = [&] {
        std::fprintf(stderr, "usage: %s [SUBSCRIPTIONSxCONFIGS...]  (at most %lld configs each, %lld in all)\n", argv[0],
                     (long long)SubscriptionsController::kMaxConfigs, (long long)SubscriptionsController::kMaxTotalConfigs);
        return 2;
    };
    if (args.value(0) == QLatin1String("--measure")) {
        const auto size = parseSize(args.value(1));
        if (args.size() != 2 || !size)
            return usage();
        int code = 1;
        QTimer::singleShot(0, &app, [&code, size] {
            [](int &code, int subscriptions, int perSub) -> QCoro::Task<> {
                code = co_await measure(subscriptions, perSub);
                QCoreApplication::quit();
            }(code, size->first, size->second);
        });
        app.exec();
        std::fflush(stdout);
        return code;
    }
    if (args.isEmpty())
        args = {QStringLiteral("1x10000"), QStringLiteral("1x50000"), QStringLiteral("1x100000"), QStringLiteral("2x100000")};
    for (const QString &a : std::as_const(args)) {
        if (!parseSize(a))
            return usage();
    }
    return runAll(args);
}
