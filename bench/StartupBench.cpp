// Start-up of the GUI, offscreen, with an empty store: wall time from process start to the
// first frame ("[shell] splash shown") and to the dashboard's first frame ("[shell] dashboard
// shown"), and resident memory 5 s after start (all of it, and the anonymous part: the heap and
// other private pages, without the mapped program and libraries); the median of several runs.
// The reference, measured in the same run, is the start of a minimal Qt process (zelvonet-cli
// with no arguments, which prints its usage and exits).
// usage: bench_startup [RUNS]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// A "Name:  1234 kB" field of /proc/PID/status in MB, or -1 if it cannot be read.
double statusMb(const QByteArray &status, const QByteArray &field)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

QProcessEnvironment freshEnv(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return env;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString bin = QCoreApplication::applicationDirPath();
    QList<double> firstFrame, dashboard, memory, anonymous, reference;

    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home;
        QProcess ref;
        ref.setProcessEnvironment(freshEnv(home.path()));
        QElapsedTimer rt;
        rt.start();
        ref.start(bin + QStringLiteral("/zelvonet-cli"), {});
        ref.waitForFinished(30000);
        reference.append(rt.nsecsElapsed() / 1e6);

        QProcess gui;
        gui.setProcessEnvironment(freshEnv(home.path()));
        gui.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer t;
        t.start();
        gui.start(bin + QStringLiteral("/zelvonet"), {});
        if (!gui.waitForStarted(10000)) {
            std::fprintf(stderr, "zelvonet did not start\n");
            return 1;
        }
        QByteArray out;
        double splash = -1, dash = -1;
        while (t.elapsed() < 5000) {
            gui.waitForReadyRead(10);
            out += gui.readAll();
            if (splash < 0 && out.contains("[shell] splash shown"))
                splash = t.nsecsElapsed() / 1e6;
            if (dash < 0 && out.contains("[shell] dashboard shown"))
                dash = t.nsecsElapsed() / 1e6;
        }
        QFile status(QStringLiteral("/proc/%1/status").arg(gui.processId()));
        const QByteArray statusText = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
        const double rss = statusMb(statusText, "VmRSS:");
        const double anon = statusMb(statusText, "RssAnon:");
        gui.kill();
        gui.waitForFinished();
        if (splash < 0 || dash < 0) {
            std::fprintf(stderr, "no start-up milestones within 5 s:\n%s\n", out.constData());
            return 1;
        }
        if (rss < 0 || anon < 0) {
            std::fprintf(stderr, "could not read the memory of zelvonet from /proc\n");
            return 1;
        }
        memory.append(rss);
        anonymous.append(anon);
        firstFrame.append(splash);
        dashboard.append(dash);
    }

    const double ref = median(reference);
    std::printf("reference (minimal Qt process start to exit): %.1f ms\n", ref);
    // The goals as ratios: 100 ms and 160 ms against a 23 ms reference on a quiet machine.
    std::printf("first frame:          %7.1f ms  (%.2fx reference; goal < 100 ms, < 4.3x)\n", median(firstFrame), median(firstFrame) / ref);
    std::printf("dashboard first frame:%7.1f ms  (%.2fx reference; goal < 160 ms, < 7.0x)\n", median(dashboard), median(dashboard) / ref);
    std::printf("resident memory at 5 s: %.1f MB (goal < 60 MB), anonymous %.1f MB (goal < 20 MB)\n", median(memory), median(anonymous));
    std::printf("median of %d runs, offscreen, empty store\n", runs);
    return 0;
}
