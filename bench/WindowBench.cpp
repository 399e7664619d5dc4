// The app's weight under a real X server: a virtual display (Xvfb) with a window manager
// (openbox), the Release app as a user starts it (the default scene graph, no offscreen
// platform), 2,000 configs imported into a fresh HOME, the window shown on the connect screen.
// It measures resident memory and the CPU the process takes in 10 s, shown and idle, then in
// 10 s with the window minimised (xdotool). Measured in the same run, on the same display:
//  - the reference, a minimal Qt Quick window (one Rectangle) started by this program, with the
//    renderer the app chose;
//  - the app and the reference again with OpenGL forced (QSG_RHI_BACKEND=opengl), the scene
//    graph the app had before it chose the software renderer on displays without a GPU.
// Goals: resident < 120 MB at 2,000 configs, CPU < 3 % of a core shown and idle, 0 % hidden.
//
// usage: bench_window [CONFIGS]          (default 2000; needs Xvfb, openbox and xdotool)
//        bench_window --reference        the reference window itself (started by the bench)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

constexpr int kMeasureMs = 10000;

struct Figures {
    double residentMb = -1;
    double cpuShown = -1;  // % of a core
    double cpuHidden = -1; // % of a core
    QString note;
    QByteArray log; // what the process wrote until it was measured
};

double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// User and system time of every thread of the process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name (which may hold spaces), from the third field on.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double cpuPercentOver(qint64 pid, int ms)
{
    const double before = cpuSeconds(pid);
    QElapsedTimer t;
    t.start();
    QThread::msleep(ms);
    const double after = cpuSeconds(pid);
    if (before < 0 || after < 0)
        return -1;
    return 100.0 * (after - before) / (t.nsecsElapsed() / 1e9);
}

QString run(const QString &program, const QStringList &args, const QProcessEnvironment &env, const QByteArray &input = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The first free display number from :90 on.
int freeDisplay()
{
    for (int n = 90; n < 140; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    }
    return -1;
}

// 2,000 configs of three kinds, all on the loopback address (nothing is contacted here).
QByteArray configsText(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        const int port = 20000 + i % 40000;
        switch (i % 3) {
        case 0:
            text += QStringLiteral("vless://3f1c9a52-8d7e-4b0a-9c61-%1@127.0.0.1:%2?type=ws&security=tls&sni=cdn%3.example&path=%2Fws#Server%20%3\n")
                        .arg(i, 12, 10, QLatin1Char('0'))
                        .arg(port)
                        .arg(i)
                        .toUtf8();
            break;
        case 1:
            text += QStringLiteral("trojan://secret%1@127.0.0.1:%2?security=tls&sni=t%1.example#Trojan%20%1\n").arg(i).arg(port).toUtf8();
            break;
        default:
            text += "ss://" + QByteArray("chacha20-ietf-poly1305:pass" + QByteArray::number(i)).toBase64() + "@127.0.0.1:"
                + QByteArray::number(port) + "#SS%20" + QByteArray::number(i) + "\n";
        }
    }
    return text;
}

// Starts a program on the display, waits for its window, measures it shown and minimised.
std::optional<Figures> measure(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                               const QByteArray &readyLine)
{
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program, args);
    if (!app.waitForStarted(10000)) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(program));
        return std::nullopt;
    }
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains(readyLine) && t.elapsed() < 30000 && app.state() == QProcess::Running) {
        app.waitForReadyRead(50);
        out += app.readAll();
    }
    if (!out.contains(readyLine)) {
        std::fprintf(stderr, "%s never said \"%s\":\n%s\n", qPrintable(program), readyLine.constData(), out.constData());
        app.kill();
        app.waitForFinished();
        return std::nullopt;
    }
    const QString window = run(QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--pid"), QString::number(app.processId())},
                               env)
                               .split(QLatin1Char('\n'))
                               .value(0);
    // Entrance animations and the first list build end well within this.
    QThread::msleep(5000);
    Figures f;
    f.log = out;
    f.residentMb = residentMb(app.processId());
    f.cpuShown = cpuPercentOver(app.processId(), kMeasureMs);
    if (!window.isEmpty()) {
        run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), window}, env);
        QThread::msleep(2000);
        f.cpuHidden = cpuPercentOver(app.processId(), kMeasureMs);
    } else {
        f.note = QStringLiteral("(no window found to minimise)");
    }
    app.readAll();
    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished();
    }
    return f;
}

int referenceWindow(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nWindow { width: 360; height: 750; visible: true; color: \"#0E0B1A\"\n"
                      "  Rectangle { anchors.centerIn: parent; width: 140; height: 140; radius: 70; color: \"#7C3AED\" }\n"
                      "  onFrameSwapped: if (!said) { said = true; console.log(\"reference shown\") }\n"
                      "  property bool said: false }",
                      QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("reference.qml"))));
    std::unique_ptr<QObject> window(component.create());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    return app.exec();
}

void printRow(const char *name, const Figures &f, const Figures &ref)
{
    std::printf("%-34s resident %6.1f MB (%.2fx reference)  CPU shown %5.2f %%  hidden %5.2f %% %s\n", name, f.residentMb,
                ref.residentMb > 0 ? f.residentMb / ref.residentMb : 0.0, f.cpuShown, f.cpuHidden, qPrintable(f.note));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--reference") == 0)
        return referenceWindow(argc, argv);

    QCoreApplication app(argc, argv);
    const int configs = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    for (const char *tool : {"Xvfb", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "bench_window needs %s (apt-get install xvfb openbox xdotool)\n", tool);
            return 1;
        }
    }
    const QString bin = QCoreApplication::applicationDirPath();
    const int display = freeDisplay();
    if (display < 0) {
        std::fprintf(stderr, "no free display number\n");
        return 1;
    }
    const QString name = QStringLiteral(":%1").arg(display);
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {name, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
    QElapsedTimer t;
    t.start();
    while (xvfb.waitForStarted(100) && !QFile::exists(socket) && t.elapsed() < 10000)
        QThread::msleep(50);
    if (!QFile::exists(socket)) {
        std::fprintf(stderr, "Xvfb did not start on %s\n", qPrintable(name));
        return 1;
    }
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("data")));
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *unset : {"QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "WAYLAND_DISPLAY", "LIBGL_ALWAYS_SOFTWARE"})
        env.remove(QString::fromLatin1(unset));
    env.insert(QStringLiteral("DISPLAY"), name);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    QProcess wm;
    wm.setProcessEnvironment(env);
    wm.start(QStringLiteral("openbox"), {});
    QThread::msleep(1000);

    const QString imported = run(bin + QStringLiteral("/zelvonet-cli"), {QStringLiteral("import"), QStringLiteral("-")}, env,
                                 configsText(configs));
    if (!imported.contains(QStringLiteral("\"count\":%1").arg(configs))) {
        std::fprintf(stderr, "import of %d configs failed: %s\n", configs, qPrintable(imported));
        return 1;
    }

    // The app as it starts, then the reference with the renderer the app chose; then both with
    // OpenGL.
    const QString self = QCoreApplication::applicationFilePath();
    const auto shown = measure(bin + QStringLiteral("/zelvonet"), {}, env, "[shell] dashboard shown");
    const bool software = shown && shown->log.contains("software renderer");
    QProcessEnvironment refEnv = env;
    if (software)
        refEnv.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    const auto ref = measure(self, {QStringLiteral("--reference")}, refEnv, "reference shown");
    QProcessEnvironment glEnv = env;
    glEnv.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
    const auto gl = measure(bin + QStringLiteral("/zelvonet"), {}, glEnv, "[shell] dashboard shown");
    const auto refGl = measure(self, {QStringLiteral("--reference")}, glEnv, "reference shown");

    wm.terminate();
    wm.waitForFinished(3000);
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    if (!ref || !shown || !gl || !refGl)
        return 1;

    std::printf("Xvfb %s 1600x1000 with openbox; %d configs; each figure after 5 s settled, CPU over %d s\n",
                qPrintable(name), configs, kMeasureMs / 1000);
    printRow(software ? "reference, software renderer" : "reference, default renderer", *ref, *ref);
    printRow(software ? "zelvonet (chose software renderer)" : "zelvonet (default renderer)", *shown, *ref);
    printRow("reference, OpenGL", *refGl, *refGl);
    printRow("zelvonet, OpenGL forced", *gl, *refGl);
    std::printf("goals: resident < 120 MB at 2,000 configs (%s), CPU shown and idle < 3 %% (%s), hidden 0 %% (%s)\n",
                shown->residentMb < 120 ? "met" : "NOT met", shown->cpuShown < 3 ? "met" : "NOT met",
                shown->cpuHidden >= 0 && shown->cpuHidden < 0.05 ? "met" : "NOT met");
    return 0;
}
