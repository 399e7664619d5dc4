// The config library at scale: subscriptions of 1,000 configs each served by a local HTTP server,
// refreshed with pings that a stand-in answers at once. Prints, at 2,000 and at 20,000 configs:
// the time to load the cache and publish the first state, the main thread's CPU time per
// published ping result, the CPU time of a forced refresh, and the size and write time of the
// cache record, and the write of that record through the vault store; then the same for one
// subscription of 20,000. Each figure comes with a reference
// measured in the same run (the fastest of three runs of it) and the ratio; the forced refresh is
// timed the same way, as the fastest of three.
//
// usage: bench_library [SUBSCRIPTIONSxCONFIGS...]   (default: 2x1000 20x1000 1x20000)

#include "library/ConfigsController.h"
#include "library/ImportedConfigs.h"
#include "library/Subscriptions.h"
#include "profiles/ConfigParser.h"
#include "storage/AppStorage.h"
#include "storage/SecureStore.h"
#include "storage/SettingsController.h"
#include "storage/VaultStore.h"
#include "util/Allocator.h"
#include "LibraryBenchFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace zelvo;
using namespace zelvo::bench;

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double wallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class MemoryStore final : public SecureStore
{
public:
    QHash<QString, QString> values;
    QCoro::Task<ReadResult> read(QString key) override { co_return ReadResult{true, values.contains(key) ? std::optional(values.value(key)) : std::nullopt, {}}; }
    QCoro::Task<Status> write(QString key, QString value) override
    {
        values.insert(key, value);
        co_return Status{true, {}};
    }
    QCoro::Task<Status> remove(QString key) override
    {
        values.remove(key);
        co_return Status{true, {}};
    }
};

// Answers every ping at once; when `timed`, measures the main thread's CPU time of each
// publication (two clock readings per result, left out of the refresh's own figure).
class InstantPinger final : public ConfigPinger
{
public:
    bool timed = false;
    std::vector<double> perResultMs;
    QCoro::Task<> pingBatch(QStringList texts, OnResult onResult, ShouldCancel shouldCancel) override
    {
        for (int i = 0; i < texts.size(); ++i) {
            if (shouldCancel && shouldCancel())
                co_return;
            const std::optional<int> ms = 10 + (i * 7919) % 300;
            if (!timed) {
                onResult(i, ms);
                continue;
            }
            const double start = threadCpuMs();
            onResult(i, ms);
            perResultMs.push_back(threadCpuMs() - start);
        }
    }
    QCoro::Task<Result> pingOne(QString) override { co_return Result{42, std::nullopt}; }
};

// What the list models keep of the published states: each list's configs, shared with the
// state; the list a publication names is taken again, all of them after any other change.
struct HeldLists {
    QHash<QString, ConfigList> lists;
    void take(const ConfigsState &state, const ConfigsChange &change)
    {
        if (change.isConfig()) {
            const QString &id = change.configList;
            if (id == QLatin1String("imported"))
                lists.insert(id, state.importedConfigs);
            else if (id == QLatin1String("free"))
                lists.insert(id, state.freeConfigs);
            for (const ConfigGroup &g : state.groups) {
                if (g.id == id)
                    lists.insert(id, g.configs);
            }
            return;
        }
        lists.clear();
        for (const ConfigGroup &g : state.groups)
            lists.insert(g.id, g.configs);
        lists.insert(QStringLiteral("imported"), state.importedConfigs);
        lists.insert(QStringLiteral("free"), state.freeConfigs);
    }
};

// The main thread's CPU time of the fastest of three runs of f: a reference measured warm, so
// that the state of the heap left by what ran before does not change it.
template<typename F>
double bestOfThreeMs(F f)
{
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        const double start = threadCpuMs();
        f();
        const double ms = threadCpuMs() - start;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

QString link(int sub, int i)
{
    return QStringLiteral("vless://%1-2222-3333-4444-555555555555@10.%2.%3.%4:443?type=ws&security=tls&sni=cdn%5.example&path=%2Fws%6#Sub%7%20Server%20%8")
        .arg(QString::number(10000000 + sub * 1000 + i), QString::number(sub), QString::number(i / 250),
             QString::number(i % 250), QString::number(i % 17), QString::number(i), QString::number(sub), QString::number(i));
}

void report(const char *what, double value, const char *unit, const char *refWhat, double reference)
{
    std::printf("%-52s %10.3f %-3s  reference (%s) %10.3f %-3s  ratio %.2fx\n", what, value, unit, refWhat, reference,
                unit, reference > 0 ? value / reference : 0.0);
}

QCoro::Task<> runSize(int subscriptions, int perSub)
{
    const int total = subscriptions * perSub;
    std::printf("-- %d subscriptions x %d configs = %d configs\n", subscriptions, perSub, total);
    QTemporaryDir dir;
    QHash<QByteArray, QByteArray> bodies;
    for (int s = 0; s < subscriptions; ++s) {
        QStringList lines;
        for (int i = 0; i < perSub; ++i)
            lines << link(s, i);
        bodies.insert("/s" + QByteArray::number(s), lines.join(QLatin1Char('\n')).toUtf8());
    }
    ServerThread server(bodies);

    auto store = std::make_unique<MemoryStore>();
    MemoryStore *memory = store.get();
    AppStorage storage(std::move(store), AppStorage::Options{dir.filePath(QStringLiteral("store.json"))});
    SettingsController settings(&storage);
    co_await settings.loaded();
    SubscriptionClient client;
    SubscriptionsController subs(&storage, &client);
    ImportedConfigsController imported(&storage);
    for (int s = 0; s < subscriptions; ++s) {
        const auto added = co_await subs.add(QStringLiteral("Sub %1").arg(s),
                                             QStringLiteral("http://127.0.0.1:%1/s%2").arg(server.port).arg(s));
        if (!added.ok() || added.value->configUris.size() != perSub) {
            std::printf("subscription %d could not be set up: %s\n", s, qPrintable(added.error));
            co_return;
        }
    }

    // A forced refresh: fetch, parse, carry, ping progressively, sort, cache.
    InstantPinger pinger;
    ConfigsController::Options options;
    options.start = false;
    {
        ConfigsController controller(&storage, &settings, &subs, &imported, &pinger, options);
        HeldLists held; // what the views keep of each publication
        QObject::connect(&controller, &ConfigsController::changed, &controller,
                         [&](const ConfigsChange &change) { held.take(controller.state(), change); });
        co_await controller.refresh(true); // warm-up: fills the latencies and the cache
        // Timed like the references: the fastest of three. The first of them usually pays page
        // faults for memory the warm-up did not need yet; the slowest is printed beside.
        double refreshCpu = -1;
        double refreshWall = -1;
        double refreshSlowest = 0;
        for (int i = 0; i < 3; ++i) {
            const double cpuStart = threadCpuMs();
            const double wallStart = wallMs();
            co_await controller.refresh(true);
            const double cpu = threadCpuMs() - cpuStart;
            refreshSlowest = std::max(refreshSlowest, cpu);
            if (refreshCpu < 0 || cpu < refreshCpu) {
                refreshCpu = cpu;
                refreshWall = wallMs() - wallStart;
            }
        }
        // Once more, timing every publication.
        pinger.timed = true;
        co_await controller.refresh(true);
        pinger.timed = false;

        // Reference: parsing the same subscription bodies once.
        int parsed = 0;
        const double parseCpu = bestOfThreeMs([&] {
            parsed = 0;
            for (const QByteArray &body : std::as_const(bodies))
                parsed += int(ConfigParser::parseSubscription(QString::fromUtf8(body)).size());
        });

        // Reference for one publication: a deep copy of one config text.
        const QString sample = link(0, 1);
        const double copyStart = threadCpuMs();
        qsizetype sink = 0;
        for (int i = 0; i < 10000; ++i) {
            QString deep(sample.constData(), sample.size());
            sink += deep.size();
        }
        const double copyMs = (threadCpuMs() - copyStart) / 10000.0;

        report("ping result publication, median (CPU)", percentile(pinger.perResultMs, 0.5), "ms", "deep copy of one text", copyMs);
        report("ping result publication, 99th percentile (CPU)", percentile(pinger.perResultMs, 0.99), "ms", "deep copy of one text", copyMs);
        report("forced refresh, main-thread CPU", refreshCpu, "ms", "parsing the bodies once", parseCpu);
        std::printf("   (forced refresh wall time %.1f ms, slowest of the three %.1f ms CPU; %d results published; %d configs parsed; checksum %lld)\n",
                    refreshWall, refreshSlowest, int(pinger.perResultMs.size()), parsed, (long long)(sink % 2));

        // The cache record, written by the controller from its state to the store: putting the
        // imported configs in the user's order (none here) publishes and writes nothing else.
        const OJson cache = ConfigsController::cacheJson(controller.state());
        std::string text;
        const double dumpMs = bestOfThreeMs([&] { text = cache.dump(); });
        const QString key = QString::fromLatin1(StorageKeys::connectConfigs);
        memory->values.remove(key);
        const double writeStart = wallMs();
        co_await controller.applyLocalOrder();
        const double writeMs = wallMs() - writeStart;
        const bool sameText = memory->values.value(key) == QString::fromStdString(text);
        std::printf("cache record size %52.1f KiB\n", double(text.size()) / 1024.0);
        report("cache record write (wall)", writeMs, "ms", "JSON text of the record", dumpMs);
        std::printf("   (stored text is the JSON text of the record: %s)\n", sameText ? "yes" : "NO");

        // The same write through the vault, the store the app keeps its records in, holding every
        // record the memory store holds: each write reads the vault again and seals it whole.
        VaultStore vault(std::make_shared<MemoryKeychain>(), dir.filePath(QStringLiteral("vault.bin")));
        for (auto it = memory->values.cbegin(); it != memory->values.cend(); ++it)
            co_await vault.write(it.key(), it.value());
        const QString record = memory->values.value(key);
        double vaultMs = -1;
        for (int i = 0; i < 3; ++i) {
            const double start = wallMs();
            const SecureStore::Status status = co_await vault.write(key, record);
            const double ms = wallMs() - start;
            if (!status.ok)
                std::printf("   (the vault refused the record: %s)\n", qPrintable(status.error));
            vaultMs = vaultMs < 0 ? ms : std::min(vaultMs, ms);
        }
        report("cache record write through the vault (wall)", vaultMs, "ms", "JSON text of the record", dumpMs);
    }

    // The first state from the cache, as at start-up.
    {
        std::optional<OJson> parsedCache;
        const QString cacheText = memory->values.value(QString::fromLatin1(StorageKeys::connectConfigs));
        const double parseMs = bestOfThreeMs([&] { parsedCache = parseJson(cacheText); });
        InstantPinger idle;
        ConfigsController controller(&storage, &settings, &subs, &imported, &idle, options);
        double firstState = -1;
        const double start = wallMs();
        QObject::connect(&controller, &ConfigsController::stateChanged, &controller, [&] {
            if (firstState < 0)
                firstState = wallMs() - start;
        });
        co_await controller.restoreCached();
        int shown = 0;
        for (const ConfigGroup &g : controller.state().groups)
            shown += int(g.configs.size());
        report("first state from the cache (wall)", firstState, "ms", "parsing the cache JSON", parseMs);
        std::printf("   (%d configs shown, cache parsed: %s)\n", shown, parsedCache ? "yes" : "no");
    }
}

QCoro::Task<> runAll(QList<std::pair<int, int>> sizes)
{
    for (const auto &[subscriptions, perSub] : sizes)
        co_await runSize(subscriptions, perSub);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    tuneAllocator(); // as the app does at start
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    // One subscription holding all 20,000 is the largest group a publication can touch.
    QList<std::pair<int, int>> sizes{{2, 1000}, {20, 1000}, {1, 20000}};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) {
            const QStringList parts = QString::fromLocal8Bit(argv[i]).split(QLatin1Char('x'));
            const int subscriptions = parts.value(0).toInt(), perSub = parts.value(1).toInt();
            if (parts.size() != 2 || subscriptions < 1 || perSub < 1) {
                std::fprintf(stderr, "usage: %s [SUBSCRIPTIONSxCONFIGS...]\n", argv[0]);
                return 2;
            }
            sizes.append({subscriptions, perSub});
        }
    }
    QTimer::singleShot(0, &app, [sizes] { runAll(sizes); });
    return app.exec();
}
