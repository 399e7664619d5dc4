// Running a tunnel from the command line, through the same controller and core as the app.

#include "cli/CliRegistry.h"
#include "library/ConfigEntry.h"
#include "service/ServiceVpnCore.h"
#include "tunnel/DesktopVpnCore.h"
#include "tunnel/VpnController.h"
#include "util/Log.h"

#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QCoro/QCoroSignal>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zelvo::cli {

namespace {

// SIGINT and SIGTERM, turned into events of the loop through a pipe.
int g_signalPipe[2] = {-1, -1};
// Runs as a signal handler, so it does nothing but write, which is allowed there. The byte's value
// has no meaning; its arrival wakes the notifier in connectCommand.
void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// The one-time result of the connect command. The runtime handler, the stop on a signal and a
// failed start can each finish it, and connectCommand waits for whichever comes first.
class Outcome : public QObject
{
    Q_OBJECT
public:
    void finish(int code)
    {
        // The first code stays: once an error has finished with kFailed, a later finish(kOk)
        // changes nothing.
        if (m_done)
            return;
        // Stored before the signal goes out, so whoever it wakes already sees the final done() and
        // code().
        m_done = true;
        m_code = code;
        Q_EMIT finished(code);
    }
    bool done() const { return m_done; }
    int code() const { return m_code; }

Q_SIGNALS:
    void finished(int code);

private:
    bool m_done = false;
    int m_code = kFailed;
};

// Each nullopt comes with a message in *error, which the caller tests to decide whether to go on.
std::optional<AppSettings> readSettings(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the settings file: %1").arg(file.errorString());
        return std::nullopt;
    }
    const auto json = parseJson(QString::fromUtf8(file.readAll()));
    auto read = json ? AppSettings::fromJson(*json) : std::nullopt;
    if (!read)
        *error = QStringLiteral("the settings file is not a readable settings record");
    return read;
}

// Started from the notifier without being awaited, so it works on pointers to locals of
// connectCommand. They stay alive because that command waits for the outcome, which is finished
// here only after the disconnect is complete.
QCoro::Task<> stopOnSignal(VpnController *vpn, Outcome *outcome)
{
    co_await vpn->disconnect();
    outcome->finish(kOk);
}

QCoro::Task<int> connectCommand(QStringList argv)
{
    QString text, settingsPath, probeUrl, error;
    for (qsizetype i = 0; i < argv.size(); ++i) {
        const QString &a = argv[i];
        // An option in last place has no value to take, so it falls through to the usage error, as
        // does a second text.
        if ((a == QLatin1String("--settings") || a == QLatin1String("--probe-url")) && i + 1 < argv.size())
            (a == QLatin1String("--settings") ? settingsPath : probeUrl) = argv[++i];
        else if (a.startsWith(QLatin1String("--")) || !text.isEmpty())
            error = QStringLiteral("usage: connect TEXT [--settings FILE] [--probe-url URL]");
        else
            text = a == QLatin1String("-") ? readStdin() : a;
    }
    // Empty standard input ends here too.
    if (text.isEmpty() && error.isEmpty())
        error = QStringLiteral("usage: connect TEXT [--settings FILE] [--probe-url URL]");
    AppSettings settings;
    if (error.isEmpty() && !settingsPath.isEmpty()) {
        if (auto read = readSettings(settingsPath, &error))
            settings = *read;
    }
    if (!error.isEmpty()) {
        printError(error);
        co_return kUsage;
    }

    // Through the tunnel service when it answers on its socket (no password, no engine of this
    // user's), else the engine runs locally as the app runs it.
    ServiceVpnCore serviceCore;
    const bool viaService = co_await serviceCore.open();
    // Filled only when the service does not answer. It is declared before the controller that uses
    // it, so it is destroyed after it.
    std::unique_ptr<DesktopVpnCore> localCore;
    VpnCore *core = &serviceCore;
    if (viaService) {
        logLine(QStringLiteral("[tunnel] using the tunnel service at ") + serviceCore.socketPath());
    } else {
        logLine(QStringLiteral("[tunnel] no tunnel service answers at %1; running the engine locally")
                    .arg(serviceCore.socketPath()));
        localCore = std::make_unique<DesktopVpnCore>();
        core = localCore.get();
    }
    VpnController::Options options;
    if (!probeUrl.isEmpty())
        options.probeUrl = QUrl(probeUrl);
    // The lambda holds its own copy of the settings, so they stay the same for the whole run.
    VpnController vpn(core, [settings] { return settings; }, options);
    Outcome outcome;
    bool stopping = false;

    QObject::connect(&vpn, &VpnController::runtimeChanged, &outcome, [&] {
        const VpnRuntime &r = vpn.runtime();
        OJson line = r.toJson();
        line["via"] = viaService ? "service" : "local";
        printJson(line);
        // An error ends the command only when no reconnect is under way. Once a stop was asked
        // for, the result is left to stopOnSignal, so an error reported during the disconnect does
        // not turn it into a failure.
        if (!stopping && r.status == VpnState::error && !r.reconnecting)
            outcome.finish(kFailed);
    });

    // The pipe has to exist before the handlers are installed, since they write to it. Both ends
    // are closed on exec, so programs started from here do not inherit them.
    if (::pipe(g_signalPipe) != 0) {
        printError(QStringLiteral("cannot watch for signals"));
        co_return kFailed;
    }
    ::fcntl(g_signalPipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(g_signalPipe[1], F_SETFD, FD_CLOEXEC);
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &outcome, [&] {
        // One read can take up to 16 waiting bytes, so several quick signals may wake this only
        // once.
        char buffer[16];
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], buffer, sizeof(buffer));
        if (stopping || outcome.done())
            return;
        // Set before the disconnect starts, because the runtime handler and the check after
        // connect both rely on it. Further signals then return early.
        stopping = true;
        stopOnSignal(&vpn, &outcome);
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // The former handlers are kept so that they can be put back at the end.
    struct sigaction oldInt {}, oldTerm {};
    ::sigaction(SIGINT, &action, &oldInt);
    ::sigaction(SIGTERM, &action, &oldTerm);

    const ConfigEntry entry(ConfigEntry::remarkFromUri(text), text);
    // The event loop keeps running during this wait, so a signal can already start the disconnect
    // before connect returns.
    const bool started = co_await vpn.connect(entry, true);
    if (!started && !stopping)
        outcome.finish(kFailed); // the error line is out already
    // The outcome may have been finished during connect. Its signal is emitted just once, so
    // waiting for it then would never end.
    if (!outcome.done())
        co_await qCoro(&outcome, &Outcome::finished);
    const int code = outcome.code();
    // The service's own words for a refusal ("the tunnel is in use by another user").
    if (code == kFailed && viaService && !serviceCore.lastServiceError().isEmpty())
        printError(serviceCore.lastServiceError());

    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    // By now the former signal handlers are back, so no late signal writes to a closed pipe. The
    // notifier is switched off before its descriptor is closed for the same reason.
    notifier.setEnabled(false);
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    co_return code;
}

} // namespace

void registerTunnelCommands(Registry &registry)
{
    registry.add({QStringLiteral("connect"),
                  QStringLiteral("connect TEXT [--settings FILE] [--probe-url URL]   run a tunnel in the foreground, one "
                                 "JSON line per change; Ctrl-C disconnects (TEXT -: stdin; keeps credentials off the command line)"),
                  connectCommand});
}

} // namespace zelvo::cli

#include "TunnelCommands.moc"
