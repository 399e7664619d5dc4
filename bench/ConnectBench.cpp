// The connect screen on the real window (Main.qml over a service container with a store in a
// temporary directory), offscreen with the software renderer. With 20 subscriptions of 1,000
// configs on the subscriptions tab it measures:
//  (a) frame intervals while a forced refresh pings every config through a stand-in pinger,
//  (b) frame intervals while the list is scrolled from top to bottom at a steady speed,
//  (c) the live delegate items (objectName "listRow") at the end of the scroll,
//  (d) resident memory after the refresh,
//  (e) CPU of the process in 10 s shown and idle, and in 10 s hidden.
// References measured in the same run: the same steps with one subscription of 200 configs, and
// the same window with an empty store. Each store runs in a fresh child process, so memory and
// CPU belong to that store alone.
//
// A frame interval is the time between consecutive frameSwapped of the window (the first from
// the start of the activity). The software renderer draws only when something changed, so during
// both activities a new frame is requested after every frame, as a running animation would: an
// interval is then the time the event loop needed to get the next frame out, including Qt's idle
// time before an update request (QT_QPA_UPDATE_IDLE_TIME, 5 ms unless set).
//
// usage: bench_connect                          all three stores, with the report
//        bench_connect --store GROUPS PER_GROUP  one store in this process, raw figures
//        (--chunk N: ping results delivered per turn of the event loop, 10 unless given)
// The raw figures include the monotonic times (s) at which the activities start and end (t_*), to
// cut a profile taken with `perf record -k CLOCK_MONOTONIC` to one of them (perf report --time).

#include "AppServices.h"
#include "DashboardServices.h"
#include "QmlImports.h"
#include "ScreenWiring.h"
#include "SettingsView.h"
#include "library/ConfigsController.h"
#include "shell/ServiceContainer.h"
#include "storage/AppStorage.h"
#include "storage/SecureStore.h"
#include "storage/SettingsController.h"
#include "util/Allocator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(ZelvonetPlugin)

using namespace zelvo;

namespace {

constexpr double kScrollSpeed = 2000.0; // px per second
constexpr double kScrollLimitMs = 30000.0;
constexpr int kIdleMs = 10000;

double wallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// How long the calling thread has waited for a core while runnable (the scheduler's run-queue
// delay): on a shared machine, the part of a frame interval that other processes took.
double runQueueWaitMs()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toDouble() / 1e6;
}

double processCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// A member of /proc/self/status in MB (VmRSS, VmHWM).
double statusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, int ms)
{
    const double end = wallMs() + ms;
    while (wallMs() < end) {
        if (condition())
            return true;
        settle(10);
    }
    return condition();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Raw figures go to stdout as "@key value" lines that the parent reads.
void put(const char *key, double value) { std::printf("@%s %.4f\n", key, value); }
void note(const QString &text) { std::printf("@note %s\n", qPrintable(text)); }
void problem(const QString &text) { std::printf("@problem %s\n", qPrintable(text)); }

// No secure store: everything goes to the JSON file in the temporary directory.
class NoSecureStore final : public SecureStore
{
public:
    QCoro::Task<ReadResult> read(QString) override { co_return ReadResult{false, std::nullopt, QStringLiteral("none")}; }
    QCoro::Task<Status> write(QString, QString) override { co_return Status{false, QStringLiteral("none")}; }
    QCoro::Task<Status> remove(QString) override { co_return Status{false, QStringLiteral("none")}; }
};

// Answers every config at once with a latency derived from its text (about one in seventeen
// unreachable), delivering `chunk` results per turn of the event loop with a zero-timer between
// turns, as a pinger with that many measurements in flight delivers them over time.
struct PingCounters {
    int chunk = 10;
    int delivered = 0;
    int turns = 0;
};

class ChunkedPinger final : public ConfigPinger
{
public:
    explicit ChunkedPinger(std::shared_ptr<PingCounters> counters)
        : m_counters(std::move(counters))
    {
    }

    static std::optional<int> latencyOf(const QString &text)
    {
        quint32 h = 2166136261u;
        for (const QChar c : text)
            h = (h ^ c.unicode()) * 16777619u;
        if (h % 17 == 0)
            return std::nullopt;
        return 40 + int(h % 900);
    }

    QCoro::Task<> pingBatch(QStringList texts, OnResult onResult, ShouldCancel shouldCancel) override
    {
        const auto counters = m_counters;
        for (int i = 0; i < texts.size(); ++i) {
            if (shouldCancel && shouldCancel())
                co_return;
            onResult(i, latencyOf(texts[i]));
            ++counters->delivered;
            if ((i + 1) % counters->chunk == 0 && i + 1 < texts.size()) {
                ++counters->turns;
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            }
        }
    }
    QCoro::Task<Result> pingOne(QString text) override { co_return Result{latencyOf(text), std::nullopt}; }

private:
    std::shared_ptr<PingCounters> m_counters;
};

QString link(int sub, int i)
{
    return QStringLiteral("vless://%1-2222-3333-4444-555555555555@10.%2.%3.%4:443?type=ws&security=tls&sni=cdn%5.example&path=%2Fws%6#Sub%7%20Server%20%8")
        .arg(QString::number(10000000 + sub * 1000 + i), QString::number(sub), QString::number(i / 250),
             QString::number(i % 250), QString::number(i % 17), QString::number(i), QString::number(sub), QString::number(i));
}

// The stored subscriptions record: `groups` subscriptions of `perGroup` configs whose addresses
// point at a closed loopback port, so a refetch fails at once and keeps the stored configs.
QString subscriptionsRecord(int groups, int perGroup, quint16 closedPort)
{
    QJsonArray items;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int s = 0; s < groups; ++s) {
        QJsonArray uris;
        for (int i = 0; i < perGroup; ++i)
            uris.append(link(s, i));
        QJsonObject o{{"id", QStringLiteral("bench%1").arg(s)},
                      {"name", QStringLiteral("Provider %1").arg(s + 1)},
                      {"url", QStringLiteral("http://127.0.0.1:%1/s%2").arg(closedPort).arg(s)},
                      {"updatedAt", QJsonValue::Null},
                      {"configUris", uris},
                      {"usedBytes", QJsonValue::Null},
                      {"totalBytes", QJsonValue::Null},
                      {"expireEpoch", QJsonValue::Null}};
        if (s % 2 == 1) { // every other one with a quota, so headers show their usage line
            o["usedBytes"] = double(3'000'000'000LL + s * 100'000'000LL);
            o["totalBytes"] = double(10'000'000'000LL);
            o["expireEpoch"] = double(now + 30 * 86400);
        }
        items.append(o);
    }
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact));
}

quint16 closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void walkItems(QQuickItem *item, const std::function<void(QQuickItem *)> &visit)
{
    if (!item)
        return;
    visit(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        walkItems(child, visit);
}

// An item by objectName, through the visual tree (delegates and loaded pages have no object
// parent to search) and then the object tree.
QQuickItem *findItem(QQuickWindow *window, const QString &name)
{
    QQuickItem *found = nullptr;
    walkItems(window->contentItem(), [&](QQuickItem *i) {
        if (!found && i->objectName() == name)
            found = i;
    });
    return found ? found : window->findChild<QQuickItem *>(name);
}

QQuickItem *waitForItem(QQuickWindow *window, const QString &name, int ms)
{
    QQuickItem *item = nullptr;
    waitFor([&] { return (item = findItem(window, name)) != nullptr; }, ms);
    return item;
}

struct RowCount {
    int all = 0;
    int visible = 0;
};

RowCount countRows(QQuickItem *root)
{
    RowCount n;
    walkItems(root, [&](QQuickItem *i) {
        if (i->objectName() == QLatin1String("listRow")) {
            ++n.all;
            n.visible += i->isVisible() ? 1 : 0;
        }
    });
    return n;
}

// Records the window's frames: when each was swapped, the main thread's CPU time at that moment,
// and how long its synchronisation and rendering took (afterAnimating to frameSwapped).
class FrameRecorder : public QObject
{
public:
    explicit FrameRecorder(QQuickWindow *window)
        : m_window(window)
    {
        connect(window, &QQuickWindow::afterAnimating, this, [this] { m_renderStart = wallMs(); }, Qt::DirectConnection);
        connect(window, &QQuickWindow::frameSwapped, this, &FrameRecorder::swapped, Qt::DirectConnection);
    }

    int swaps = 0;          // every frame since the window was made
    bool offGuiThread = false; // a frame was swapped on another thread than the GUI thread
    // Called on the GUI thread after each recorded frame (not inside the frame).
    std::function<void()> onFrame;
    bool keepDrawing = false;

    void start()
    {
        m_at = {wallMs()};
        m_cpu = {threadCpuMs()};
        m_wait = {runQueueWaitMs()};
        m_render.clear();
        m_recording = true;
    }
    void stop() { m_recording = false; }

    // Intervals between the start and consecutive swaps, and the main thread's CPU in each.
    std::vector<double> intervals() const { return diffs(m_at); }
    std::vector<double> cpu() const { return diffs(m_cpu); }
    std::vector<double> waits() const { return diffs(m_wait); }
    const std::vector<double> &render() const { return m_render; }
    double startedAt() const { return m_at.empty() ? 0 : m_at.front(); }
    const std::vector<double> &at() const { return m_at; }
    int frames() const { return int(m_at.size()) - 1; }

private:
    static std::vector<double> diffs(const std::vector<double> &v)
    {
        std::vector<double> out;
        for (size_t i = 1; i < v.size(); ++i)
            out.push_back(v[i] - v[i - 1]);
        return out;
    }

    void swapped()
    {
        ++swaps;
        if (QThread::currentThread() != qApp->thread())
            offGuiThread = true;
        if (!m_recording)
            return;
        const double now = wallMs();
        m_at.push_back(now);
        m_cpu.push_back(threadCpuMs());
        m_wait.push_back(runQueueWaitMs());
        m_render.push_back(m_renderStart > 0 ? now - m_renderStart : 0);
        QMetaObject::invokeMethod(this, [this] {
            if (!m_recording)
                return;
            if (onFrame)
                onFrame();
            if (keepDrawing)
                m_window->update();
        }, Qt::QueuedConnection);
    }

    QQuickWindow *m_window;
    bool m_recording = false;
    double m_renderStart = 0;
    std::vector<double> m_at, m_cpu, m_wait, m_render;
};

// The figures of one recorded activity, under a prefix.
void putFrames(const char *prefix, const FrameRecorder &frames, double activityMs)
{
    const std::vector<double> iv = frames.intervals();
    auto put2 = [prefix](const char *k, double value) { put((QByteArray(prefix) + '_' + k).constData(), value); };
    put2("frames", double(iv.size()));
    put2("ms", activityMs);
    put2("p50", percentile(iv, 0.5));
    put2("p99", percentile(iv, 0.99));
    put2("max", iv.empty() ? 0 : *std::max_element(iv.begin(), iv.end()));
    put2("over16", double(std::count_if(iv.begin(), iv.end(), [](double v) { return v > 16.7; })));
    put2("over50", double(std::count_if(iv.begin(), iv.end(), [](double v) { return v > 50; })));
    const std::vector<double> cpu = frames.cpu();
    put2("cpu_p50", percentile(cpu, 0.5));
    put2("cpu_p99", percentile(cpu, 0.99));
    put2("render_p50", percentile(frames.render(), 0.5));
    put2("render_p99", percentile(frames.render(), 0.99));
    // The same intervals less the time the GUI thread waited for a core.
    const std::vector<double> waits = frames.waits();
    std::vector<double> own(iv.size());
    double waited = 0;
    for (size_t i = 0; i < iv.size(); ++i) {
        own[i] = std::max(0.0, iv[i] - waits[i]);
        waited += waits[i];
    }
    put2("waited", waited);
    put2("own_p99", percentile(own, 0.99));
    put2("own_max", own.empty() ? 0 : *std::max_element(own.begin(), own.end()));
    // When the three longest intervals ended, in ms from the start of the activity.
    std::vector<size_t> order(iv.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&iv](size_t a, size_t b) { return iv[a] > iv[b]; });
    QStringList longest;
    for (size_t k = 0; k < std::min<size_t>(3, order.size()); ++k)
        longest << QStringLiteral("%1 ms (main-thread CPU %2 ms, waiting for a core %3 ms) ending at %4 ms")
                       .arg(iv[order[k]], 0, 'f', 1)
                       .arg(cpu[order[k]], 0, 'f', 1)
                       .arg(waits[order[k]], 0, 'f', 1)
                       .arg(frames.at()[order[k] + 1] - frames.startedAt(), 0, 'f', 0);
    std::printf("@longest_%s %s\n", prefix, qPrintable(longest.join(QStringLiteral("; "))));
}

// One store in this process: the window, then the five measurements.
int runStore(int groups, int perGroup, int chunk)
{
    const int total = groups * perGroup;
    QTemporaryDir dir;
    auto counters = std::make_shared<PingCounters>();
    counters->chunk = std::max(1, chunk);

    ServiceContainer::Options options;
    options.secureStore = [] { return std::make_unique<NoSecureStore>(); };
    options.fileStorePath = dir.filePath(QStringLiteral("store.json"));
    options.configPinger = [counters] { return std::make_unique<ChunkedPinger>(counters); };
    // Nothing here should reach a backend; should anything try, it meets a closed loopback port.
    const quint16 closed = closedLoopbackPort();
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(closed);
    options.backend.defaultBackendOrigin = nowhere;
    options.backend.seedFrontOrigin = nowhere;
    options.backend.seedFrontIp.clear();
    options.backend.mirrors.clear();
    options.backend.dohProviders.clear();
    ServiceContainer container(options);

    // The subscriptions tab is saved as the last one; automatic refresh and ping are off so the
    // start only builds the lists and the forced refresh below is the one that pings.
    QCoro::waitFor(container.appStorage()->write(QString::fromLatin1(StorageKeys::settings),
                                                 QStringLiteral("{\"lastConnectTabIndex\":1,\"autoPing\":false,\"autoUpdateSubs\":false}")));
    if (groups > 0)
        QCoro::waitFor(container.appStorage()->write(QString::fromLatin1(StorageKeys::subscriptions),
                                                     subscriptionsRecord(groups, perGroup, closed)));
    QCoro::waitFor(container.settings()->loaded());

    SettingsView settingsView(container.settings(), container.strings());
    DashboardServices dashboard;
    ConnectView *connectView = createConnectView(container, &container);

    QQmlApplicationEngine engine;
    importAppModules(engine);
    AppServices::provide(engine, container, {&settingsView, &dashboard, connectView});
    engine.load(QUrl(QStringLiteral("qrc:/Zelvonet/qml/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        problem(QStringLiteral("Main.qml did not load"));
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        problem(QStringLiteral("the root object is not a window"));
        return 1;
    }
    window->show();
    FrameRecorder frames(window);
    int missing = 0;

    QQuickItem *screen = waitForItem(window, QStringLiteral("connectScreen"), 20000);
    if (!screen) {
        problem(QStringLiteral("no item named connectScreen within 20 s (the dashboard did not appear)"));
        return 1;
    }
    if (!screen->isVisible())
        note(QStringLiteral("connectScreen is not visible"));

    // The configs controller: the screen creates it when it mounts; a screen that does not yet
    // still gets the refresh and the memory figure through the container.
    ConfigsController *configs = container.configsController();
    if (!waitFor([&] { return configs->cacheShown() && !configs->state().refreshing; }, 60000))
        problem(QStringLiteral("the configs controller did not finish its start within 60 s"));
    QCoro::waitFor(configs->started());
    int stored = 0;
    for (const ConfigGroup &g : configs->state().groups)
        stored += int(g.configs.size());
    put("configs", stored);
    if (stored != total)
        problem(QStringLiteral("the controller holds %1 configs, expected %2").arg(stored).arg(total));

    QQuickItem *list = nullptr;
    if (total > 0) {
        list = waitForItem(window, QStringLiteral("subsList"), 20000);
        if (!list) {
            problem(QStringLiteral("no item named subsList within 20 s: the connect screen has no subscriptions list yet; "
                                   "frame figures are of the window without it"));
            ++missing;
        } else {
            if (!waitFor([&] { return countRows(list).all > 0; }, 20000)) {
                problem(QStringLiteral("subsList shows no listRow delegate within 20 s"));
                ++missing;
            }
            if (!list->isVisible())
                problem(QStringLiteral("subsList exists but is not visible"));
        }
        if (connectView->currentTab() != QLatin1String("subs"))
            problem(QStringLiteral("the current tab is \"%1\", not \"subs\"").arg(connectView->currentTab()));
    }
    put("subs_model_rows", connectView->subsModel()->rowCount());
    settle(1500); // entrance animations
    const int rowsAtTop = list ? countRows(window->contentItem()).all : 0;
    put("rows_top", rowsAtTop);
    put("rss_loaded", statusMb("VmRSS:"));

    // (a) A forced refresh: refetch (fails at once), every config pinged, sorted, cached.
    {
        auto done = std::make_shared<bool>(false);
        frames.keepDrawing = true;
        frames.start();
        const double start = wallMs();
        const double cpuStart = processCpuMs();
        put("t_refresh", start / 1000.0);
        [](ConfigsController *c, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await c->refresh(true);
            *flag = true;
        }(configs, done);
        if (!waitFor([&] { return *done; }, 180000))
            problem(QStringLiteral("the forced refresh did not finish within 180 s"));
        const double ms = wallMs() - start;
        frames.stop();
        frames.keepDrawing = false;
        put("t_refresh_end", wallMs() / 1000.0);
        putFrames("refresh", frames, ms);
        put("refresh_cpu_ms", processCpuMs() - cpuStart);
        put("pings", counters->delivered);
        put("ping_chunk", counters->chunk);
        put("ping_turns", counters->turns);
    }
    settle(1000);
    // (d) Resident memory after the refresh.
    put("rss", statusMb("VmRSS:"));
    put("hwm", statusMb("VmHWM:"));

    // (b) Scrolling from top to bottom at a steady speed, the position following the clock.
    if (list) {
        list->setProperty("contentY", list->property("originY"));
        settle(500);
        const double top = list->property("contentY").toDouble();
        bool done = false;
        double start = 0, travelled = 0, lastY = top;
        bool reachedEnd = false;
        frames.onFrame = [&] {
            const double t = wallMs() - start;
            const double end = list->property("originY").toDouble() + list->property("contentHeight").toDouble()
                               - list->height();
            const double y = std::min(top + kScrollSpeed * t / 1000.0, end);
            list->setProperty("contentY", y);
            const double now = list->property("contentY").toDouble();
            travelled += std::abs(now - lastY);
            lastY = now;
            if (y >= end - 0.5 || list->property("atYEnd").toBool())
                reachedEnd = true;
            if (reachedEnd || t >= kScrollLimitMs)
                done = true;
        };
        frames.keepDrawing = true;
        frames.start();
        start = wallMs();
        put("t_scroll", start / 1000.0);
        frames.onFrame();
        waitFor([&] { return done; }, int(kScrollLimitMs) + 30000);
        const double ms = wallMs() - start;
        frames.stop();
        frames.onFrame = nullptr;
        frames.keepDrawing = false;
        putFrames("scroll", frames, ms);
        put("t_scroll_end", wallMs() / 1000.0);
        put("scroll_px", travelled);
        put("scroll_end", reachedEnd ? 1 : 0);
        put("scroll_content_height", list->property("contentHeight").toDouble());
        // (c) Live delegates at the end.
        const RowCount all = countRows(window->contentItem());
        const RowCount inList = countRows(list);
        put("rows_end", all.all);
        put("rows_end_visible", all.visible);
        put("rows_end_list", inList.all);
        list->setProperty("contentY", list->property("originY"));
    }

    // (e) CPU while shown and idle on the connect screen, then while hidden.
    settle(2000);
    {
        const int swapsBefore = frames.swaps;
        const double cpu = processCpuMs(), t = wallMs();
        settle(kIdleMs);
        put("cpu_shown", (processCpuMs() - cpu) / (wallMs() - t) * 100.0);
        put("frames_shown", frames.swaps - swapsBefore);
    }
    window->hide();
    settle(1000);
    {
        const int swapsBefore = frames.swaps;
        const double cpu = processCpuMs(), t = wallMs();
        settle(kIdleMs);
        put("cpu_hidden", (processCpuMs() - cpu) / (wallMs() - t) * 100.0);
        put("frames_hidden", frames.swaps - swapsBefore);
    }
    put("frames_off_gui_thread", frames.offGuiThread ? 1 : 0);
    return missing > 0 ? 2 : 0;
}

// --- the report --------------------------------------------------------------------------------

struct Run {
    std::map<std::string, double> v;
    std::map<std::string, std::string> text;
    QStringList problems, notes;
    int exitCode = -1;
    QString log;
    bool has(const char *k) const { return v.count(k) > 0; }
    double operator[](const char *k) const
    {
        const auto it = v.find(k);
        return it == v.end() ? 0 : it->second;
    }
};

Run runChild(const QStringList &args)
{
    Run run;
    QProcess child;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForStarted(10000) || !child.waitForFinished(400000)) {
        child.kill();
        child.waitForFinished();
        run.problems << QStringLiteral("the child process did not finish");
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.log = QString::fromLocal8Bit(child.readAllStandardError());
    for (const QByteArray &raw : child.readAllStandardOutput().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (!line.startsWith(QLatin1Char('@')))
            continue;
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString key = line.mid(1, space - 1), rest = space < 0 ? QString() : line.mid(space + 1);
        if (key == QLatin1String("problem"))
            run.problems << rest;
        else if (key == QLatin1String("note"))
            run.notes << rest;
        else if (key.startsWith(QLatin1String("longest_")))
            run.text[key.toStdString()] = rest.toStdString();
        else
            run.v[key.toStdString()] = rest.toDouble();
    }
    return run;
}

const char *verdict(bool met) { return met ? "met   " : "MISSED"; }

// One figure: value, goal and whether it is met, the reference and the ratio.
void line(const char *what, double value, const char *unit, const char *goal, bool met, const char *refWhat,
          double reference)
{
    std::printf("%-44s %9.2f %-3s goal %-9s %s  reference (%s) %9.2f %-3s ratio %.2fx\n", what, value, unit, goal,
                verdict(met), refWhat, reference, unit, reference > 0 ? value / reference : 0.0);
}

void frameLines(const char *label, const char *prefix, const Run &subject, const Run &ref)
{
    auto k = [prefix](const char *s) { return std::string(prefix) + "_" + s; };
    auto val = [&](const Run &r, const char *s) {
        const auto it = r.v.find(k(s));
        return it == r.v.end() ? 0.0 : it->second;
    };
    std::printf("%s\n", label);
    if (!subject.v.count(k("frames"))) {
        std::printf("   not measured\n");
        return;
    }
    line("  frame interval, 99th percentile", val(subject, "p99"), "ms", "< 16.7", val(subject, "p99") < 16.7,
         "200 configs", val(ref, "p99"));
    line("  frame interval, longest", val(subject, "max"), "ms", "<= 50", val(subject, "max") <= 50, "200 configs",
         val(ref, "max"));
    line("  frame interval, median", val(subject, "p50"), "ms", "-", true, "200 configs", val(ref, "p50"));
    std::printf("   (%d frames in %.0f ms, %d over 16.7 ms, %d over 50 ms; main-thread CPU per frame median %.2f, "
                "99th %.2f ms; sync+render per frame median %.2f, 99th %.2f ms)\n",
                int(val(subject, "frames")), val(subject, "ms"), int(val(subject, "over16")), int(val(subject, "over50")),
                val(subject, "cpu_p50"), val(subject, "cpu_p99"), val(subject, "render_p50"), val(subject, "render_p99"));
    const auto longest = subject.text.find("longest_" + std::string(prefix));
    if (longest != subject.text.end())
        std::printf("   (longest: %s)\n", longest->second.c_str());
    std::printf("   (the GUI thread waited %.0f ms in all for a core taken by other processes; without those waits the "
                "99th percentile is %.2f ms and the longest %.2f ms)\n",
                val(subject, "waited"), val(subject, "own_p99"), val(subject, "own_max"));
    std::printf("   (reference: %d frames in %.0f ms, waited %.0f ms for a core)\n", int(val(ref, "frames")), val(ref, "ms"),
                val(ref, "waited"));
}

int report(int chunk)
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 0)
        load[0] = -1;
    std::printf("offscreen, software renderer (QT_QPA_PLATFORM=offscreen, QT_QUICK_BACKEND=software), Main.qml at "
                "360 x 750, subscriptions tab; load average at start %.2f\n", load[0]);
    std::printf("stand-in pinger: answers every config at once with a latency derived from its text, %d results per "
                "turn of the event loop with a zero-timer between turns\n", chunk);
    std::printf("during each activity a frame is requested after every frame; an interval includes Qt's idle time "
                "before an update request (up to 5 ms)\n");

    const QStringList chunkArgs{QStringLiteral("--chunk"), QString::number(chunk)};
    const Run empty = runChild(QStringList{QStringLiteral("--store"), QStringLiteral("0"), QStringLiteral("0")} + chunkArgs);
    const Run small = runChild(QStringList{QStringLiteral("--store"), QStringLiteral("1"), QStringLiteral("200")} + chunkArgs);
    const Run big = runChild(QStringList{QStringLiteral("--store"), QStringLiteral("20"), QStringLiteral("1000")} + chunkArgs);

    int failures = 0;
    for (const auto &[name, run] : {std::pair{"empty store", &empty}, std::pair{"1 x 200", &small}, std::pair{"20 x 1,000", &big}}) {
        for (const QString &p : run->problems)
            std::printf("!! %s: %s\n", name, qPrintable(p));
        for (const QString &n : run->notes)
            std::printf("   %s: %s\n", name, qPrintable(n));
        if (run->exitCode != 0) {
            ++failures;
            std::printf("!! %s: exit code %d; its log (first lines):\n", name, run->exitCode);
            const QStringList lines = run->log.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < std::min<qsizetype>(25, lines.size()); ++i)
                std::printf("   | %s\n", qPrintable(lines[i]));
        }
    }

    std::printf("-- 20 subscriptions x 1,000 configs = %d configs held by the controller\n", int(big["configs"]));
    frameLines("(a) forced refresh pinging every config", "refresh", big, small);
    std::printf("   (%d results delivered in %d turns; process CPU of the refresh %.0f ms; reference %d results)\n",
                int(big["pings"]), int(big["ping_turns"]), big["refresh_cpu_ms"], int(small["pings"]));
    frameLines("(b) scroll from top to bottom at 2,000 px/s (at most 30 s)", "scroll", big, small);
    if (big.has("scroll_px"))
        std::printf("   (scrolled %.0f px, %s; content height at the end %.0f px; reference scrolled %.0f px)\n",
                    big["scroll_px"], big["scroll_end"] > 0 ? "reached the end" : "stopped at 30 s",
                    big["scroll_content_height"], small["scroll_px"]);
    std::printf("(c) live delegate items\n");
    if (big.has("rows_end")) {
        line("  listRow items at the end of the scroll", big["rows_end"], "", "< 200", big["rows_end"] < 200,
             "200 configs", small["rows_end"]);
        std::printf("   (%d visible, %d in subsList; %d at the top before the refresh; model rows %d)\n",
                    int(big["rows_end_visible"]), int(big["rows_end_list"]), int(big["rows_top"]), int(big["subs_model_rows"]));
    } else {
        std::printf("   not measured\n");
    }
    std::printf("(d) memory\n");
    line("  resident memory after the refresh", big["rss"], "MB", "< 150", big["rss"] < 150, "empty store",
         empty["rss"]);
    std::printf("   (peak %.1f MB; before the refresh %.1f MB; 200 configs after the refresh %.1f MB)\n", big["hwm"],
                big["rss_loaded"], small["rss"]);
    std::printf("(e) CPU of the process, 10 s each\n");
    line("  shown and idle on the connect screen", big["cpu_shown"], "%", "< 3", big["cpu_shown"] < 3, "empty store",
         empty["cpu_shown"]);
    line("  hidden", big["cpu_hidden"], "%", "< 0.2", big["cpu_hidden"] < 0.2, "empty store", empty["cpu_hidden"]);
    std::printf("   (frames rendered while shown %d, while hidden %d; empty store %d and %d)\n", int(big["frames_shown"]),
                int(big["frames_hidden"]), int(empty["frames_shown"]), int(empty["frames_hidden"]));
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    tuneAllocator(); // as the app does at start
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    int groups = -1, perGroup = 0, chunk = 10;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--store" && i + 2 < argc) {
            groups = std::max(0, atoi(argv[i + 1]));
            perGroup = std::max(0, atoi(argv[i + 2]));
            i += 2;
        } else if (a == "--chunk" && i + 1 < argc) {
            chunk = std::max(1, atoi(argv[++i]));
        }
    }
    if (groups < 0) {
        QCoreApplication app(argc, argv);
        return report(chunk);
    }
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    for (const char *weight : {"Regular", "Medium", "SemiBold", "Bold"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Vazirmatn-%1.ttf").arg(QLatin1String(weight)));
    QGuiApplication::setFont(QFont(QStringLiteral("Vazirmatn")));
    const int code = runStore(groups, perGroup, chunk);
    std::fflush(stdout);
    return code;
}
