// zelvonet-service: owns the tunnel engine for the local users' apps and command lines.
//
//   zelvonet-service [--socket PATH] [--engine-user NAME]
//
// Runs in the foreground as root (systemd starts it so), listens at PATH (default
// /run/zelvonet/service.sock) and runs the engine as NAME with only the capabilities a TUN
// interface needs. SIGTERM or SIGINT: the engine is stopped, the socket removed, exit status 0.

#include "service/EngineSupervisor.h"
#include "service/ServiceProtocol.h"
#include "service/ServiceServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void say(const QString &line)
{
    std::fprintf(stderr, "zelvonet-service: %s\n", line.toLocal8Bit().constData());
}

// The capabilities the service works with: making and handing over the engine's folder, running
// the engine as its user with the tunnel's three, and ending it (also the parent-death signal
// needs the right to signal the engine's user). Names of those it lacks.
QStringList missingCapabilities()
{
    QFile status(QStringLiteral("/proc/self/status"));
    quint64 effective = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("CapEff:"))
                effective = line.mid(7).trimmed().toULongLong(nullptr, 16);
        }
    }
    static const std::pair<int, const char *> needed[] = {
        {0, "CAP_CHOWN"},   {1, "CAP_DAC_OVERRIDE"}, {5, "CAP_KILL"},         {6, "CAP_SETGID"},
        {7, "CAP_SETUID"},  {8, "CAP_SETPCAP"},      {10, "CAP_NET_BIND_SERVICE"}, {12, "CAP_NET_ADMIN"},
        {13, "CAP_NET_RAW"},
    };
    QStringList missing;
    for (const auto &[bit, name] : needed) {
        if (!(effective & (quint64(1) << bit)))
            missing << QString::fromLatin1(name);
    }
    return missing;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelvonet-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs the tunnel engine for the local users of Zelvonet."));
    parser.addHelpOption();
    const QCommandLineOption socketOption(QStringLiteral("socket"), QStringLiteral("The socket to listen at."),
                                          QStringLiteral("PATH"), zelvo::service::defaultSocketPath());
    const QCommandLineOption userOption(QStringLiteral("engine-user"), QStringLiteral("The user the engine runs as."),
                                        QStringLiteral("NAME"), QStringLiteral("zelvonet-engine"));
    parser.addOption(socketOption);
    parser.addOption(userOption);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        say(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().constFirst()));
        return 2;
    }

    if (::geteuid() != 0) {
        say(QStringLiteral("must run as root: it creates the tunnel for the apps of every local user"));
        return 1;
    }
    if (const QStringList missing = missingCapabilities(); !missing.isEmpty()) {
        say(QStringLiteral("runs without %1: it could not run the engine with lowered rights, or end it")
                .arg(missing.join(QStringLiteral(", "))));
        return 1;
    }
    const QString socketPath = QFileInfo(parser.value(socketOption)).absoluteFilePath();
    const QString engineUser = parser.value(userOption);
    const struct passwd *user = ::getpwnam(engineUser.toLocal8Bit().constData());
    if (!user) {
        say(QStringLiteral("no user named %1 to run the engine as (--engine-user)").arg(engineUser));
        return 1;
    }
    if (user->pw_uid == 0) {
        say(QStringLiteral("the engine must not run as root; give --engine-user an unprivileged user"));
        return 1;
    }

    ::umask(022);
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        say(QStringLiteral("cannot set up signal handling"));
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr); // its terminal closed: stop as cleanly

    zelvo::service::EngineSupervisor::Options options;
    options.workBase = QFileInfo(socketPath).absolutePath();
    options.engineUid = user->pw_uid;
    options.engineGid = user->pw_gid;
    zelvo::service::EngineSupervisor engine(options);
    zelvo::service::ServiceServer server(&engine);
    QString error;
    if (!server.listen(socketPath, &error)) {
        say(error);
        return 1;
    }
    // Configurations of an earlier run that ended without cleaning up hold credentials.
    if (const int removed = zelvo::service::EngineSupervisor::removeLeftoverWorkDirs(options.workBase))
        say(QStringLiteral("removed %1 working folder(s) left by an earlier run").arg(removed));

    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        say(QStringLiteral("stopping"));
        engine.shutdownNow();
        server.close();
        QCoreApplication::exit(0);
    });
    const int status = app.exec();
    engine.shutdownNow();
    server.close();
    return status;
}
