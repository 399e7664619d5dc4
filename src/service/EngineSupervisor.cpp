/*
 * Keeps at most one engine process, run under lowered rights, and turns its life into VpnState
 * changes. start() vets a configuration and stores it, launch() makes a directory, a config file
 * and a process from it, poll() asks the control API until it answers, and onEngineFinished()
 * cleans up, then launches a waiting configuration or settles the state. A running engine is thus
 * replaced only after its exit. m_generation is raised by start(), stop(), shutdownNow() and each
 * give-up in poll(), so that a late reply from an earlier run is dropped.
 */
#include "service/EngineSupervisor.h"

#include "engine/EngineLocator.h"
#include "engine/SingBoxBuilder.h"
#include "service/EngineConfigGuard.h"
#include "tunnel/DesktopVpnCore.h"
#include "util/JsonRead.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::service {

namespace {

constexpr qsizetype kOutputKept = 16 * 1024;
// The capabilities a TUN interface needs, and nothing else, in setpriv's spelling.
constexpr char kTunnelCaps[] = "-all,+net_admin,+net_raw,+net_bind_service";

QString setprivPath()
{
    // Looks in these directories only, not in PATH, so the environment does not choose the program
    // that starts the engine. Empty when there is none, which launch() reports as
    // errCoreLaunchFailed.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("setpriv"),
        {QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

// Writes a new file (never one that exists, never through a link) readable by its owner only,
// then gives it to uid:gid.
bool writeNewFile(const QString &path, const QByteArray &data, uid_t uid, gid_t gid)
{
    // Mode 0600 holds from the moment the file exists, because the configuration carries the
    // control API's secret. O_CLOEXEC keeps the descriptor out of the engine.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    bool ok = true;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        written += n;
    }
    ok = ok && ::fchown(fd, uid, gid) == 0;
    // close() stands first in the condition so that the descriptor is released after a failure
    // too.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

} // namespace

EngineSupervisor::EngineSupervisor(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_http(std::make_unique<QNetworkAccessManager>())
{
    if (m_options.controller.isEmpty())
        m_options.controller = QString::fromLatin1(SingBoxBuilder::kTunnelController);
    // A proxy set for the application would otherwise get the polls, with the secret in their
    // header.
    m_http->setProxy(QNetworkProxy::NoProxy);
}

EngineSupervisor::~EngineSupervisor() { shutdownNow(); }

// launch() appends the engine's command after the closing "--", where setpriv stops reading
// options. A user other than root keeps capabilities across the exec only if they are ambient, and
// ambient ones must be inheritable as well; the bounding set limits what can be gained later.
// pdeathsig kills the engine if the service dies without stopping it.
QStringList EngineSupervisor::dropPrivilegesCommand(const QString &setpriv, uid_t uid, gid_t gid)
{
    const QString caps = QString::fromLatin1(kTunnelCaps);
    return {setpriv,
            QStringLiteral("--reuid=%1").arg(uid),
            QStringLiteral("--regid=%1").arg(gid),
            QStringLiteral("--clear-groups"),
            QStringLiteral("--inh-caps=") + caps,
            QStringLiteral("--ambient-caps=") + caps,
            QStringLiteral("--bounding-set=") + caps,
            QStringLiteral("--pdeathsig=KILL"),
            QStringLiteral("--")};
}

// Takes directories whose whole name fits the pattern, such as engine-0a1f, and counts those fully
// removed. It cannot tell a leftover from the directory of a running engine, so call it before the
// first start().
int EngineSupervisor::removeLeftoverWorkDirs(const QString &workBase)
{
    static const QRegularExpression name(QStringLiteral("^engine-[0-9a-f]+$"));
    int removed = 0;
    QDirIterator it(workBase, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (!name.match(it.fileName()).hasMatch() || it.fileInfo().isSymLink())
            continue;
        if (QDir(it.filePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

// Leaving out the message clears the last one. Any state but connected zeroes the counters, so
// poll() can fill m_stats before it passes connected. The signal goes out even when the state
// stays the same.
void EngineSupervisor::setState(VpnState state, std::optional<QString> message)
{
    m_state = state;
    m_message = std::move(message);
    if (state != VpnState::connected)
        m_stats = {};
    Q_EMIT stateChanged();
}

std::optional<QString> EngineSupervisor::start(OJson config)
{
    if (!config.is_object())
        return QStringLiteral("the configuration is not a JSON object");
    // The name is settled before vetting because vetEngineConfig() writes full paths inside it
    // into the configuration; launch() must make this very directory, hence m_pendingDir.
    const QString dir = m_options.workBase + QStringLiteral("/engine-") + newSecret().left(16);
    if (auto refused = vetEngineConfig(config, dir))
        return refused;
    ++m_generation;
    cancelPoll();
    // A second start() before the old engine is gone overwrites this, so only the latest
    // configuration is launched.
    m_pending = std::move(config);
    m_pendingDir = dir;
    setState(VpnState::connecting);
    if (m_process)
        terminateEngine(); // the new engine starts once this one is gone
    else
        launch();
    return std::nullopt;
}

void EngineSupervisor::stop()
{
    ++m_generation;
    cancelPoll();
    // Otherwise onEngineFinished() would launch the waiting configuration after the stop.
    m_pending.reset();
    if (m_process) {
        setState(VpnState::disconnecting);
        terminateEngine();
    } else if (m_state != VpnState::disconnected) {
        setState(VpnState::disconnected);
    }
}

// Needs m_pending set and no engine running. Failures are reported through the error state, since
// start() may have returned long before.
void EngineSupervisor::launch()
{
    const OJson config = std::move(*m_pending);
    const QString dir = m_pendingDir;
    m_pending.reset();
    m_pendingDir.clear();

    if (DesktopVpnCore::hasXhttpTransport(config)) {
        setState(VpnState::error, QStringLiteral("xhttpUnsupported"));
        return;
    }
    const auto engine = resolveSingbox();
    if (!engine) {
        qInfo().noquote() << "[service] no engine executable at:" << singboxCandidates().join(QStringLiteral(", "));
        setState(VpnState::error, QStringLiteral("errSingboxNotFound"));
        return;
    }
    const QString setpriv = setprivPath();
    if (setpriv.isEmpty()) {
        qInfo().noquote() << "[service] setpriv not found: cannot run the engine with lowered rights";
        setState(VpnState::error, QStringLiteral("errCoreLaunchFailed"));
        return;
    }
    if (!controlPortFree()) {
        qInfo().noquote() << "[service] the control port" << m_options.controller << "is held by another program";
        setState(VpnState::error, QStringLiteral("The engine's control port %1 is in use by another program").arg(m_options.controller));
        return;
    }
    const QByteArray dirName = QFile::encodeName(dir);
    if (::mkdir(dirName.constData(), 0700) != 0 || ::chown(dirName.constData(), m_options.engineUid, m_options.engineGid) != 0) {
        qInfo().noquote() << "[service] cannot make the engine's working directory:" << qt_error_string(errno);
        setState(VpnState::error, QStringLiteral("errCoreLaunchFailed"));
        return;
    }
    m_workDir = dir;
    m_secret = newSecret();
    const QString text = DesktopVpnCore::withClashApi(dumpJson(config), m_options.controller, m_secret);
    const QString configPath = dir + QStringLiteral("/config.json");
    if (!writeNewFile(configPath, text.toUtf8(), m_options.engineUid, m_options.engineGid)) {
        qInfo().noquote() << "[service] cannot write the engine's configuration";
        removeWorkDir(dir);
        setState(VpnState::error, QStringLiteral("errCoreLaunchFailed"));
        return;
    }

    QStringList command = dropPrivilegesCommand(setpriv, m_options.engineUid, m_options.engineGid);
    command << *engine << QStringLiteral("run") << QStringLiteral("-c") << configPath;
    auto *process = new QProcess(this);
    process->setProgram(command.takeFirst());
    process->setArguments(command);
    process->setWorkingDirectory(dir);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("TMPDIR"), dir);
    process->setProcessEnvironment(env);
    // A process group of its own, which the service ends as a whole.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    m_output.clear();
    connect(process, &QProcess::readyRead, this, [this, process] {
        m_output.append(process->readAll());
        if (m_output.size() > kOutputKept)
            m_output.remove(0, m_output.size() - kOutputKept);
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        onEngineFinished(process, code, status);
    });
    process->start();
    // Blocks for up to 5 seconds and proves only that setpriv started. If setpriv then cannot run
    // the engine, that shows later as exit status 126 or 127 in diagnoseEarlyExit().
    if (!process->waitForStarted(5000)) {
        qInfo().noquote() << "[service] the engine could not be started:" << process->errorString();
        process->disconnect(this);
        process->deleteLater();
        removeWorkDir(dir);
        m_workDir.clear();
        setState(VpnState::error, QStringLiteral("errCoreLaunchFailed"));
        return;
    }
    m_process = process;
    // setpgid(0, 0) in the child makes its pid the group's number too, and setpriv keeps that pid
    // when it execs the engine, so a kill() of -m_group reaches the engine and its children in the
    // group.
    m_group = process->processId();
    qInfo().noquote() << QStringLiteral("[service] engine started, pid %1, uid %2").arg(m_group).arg(m_options.engineUid);
    m_startedAt.start();
    m_misses = 0;
    m_stats = {};
    const quint64 generation = m_generation;
    m_poller = new QTimer(this);
    m_poller->setInterval(m_options.pollInterval);
    connect(m_poller, &QTimer::timeout, this, [this, generation] { poll(generation); });
    m_poller->start();
}

bool EngineSupervisor::controlPortFree() const
{
    // Another program there would be asked for the tunnel's figures, with the engine's secret.
    const QString controller = m_options.controller;
    const qsizetype colon = controller.lastIndexOf(QLatin1Char(':'));
    const QHostAddress host(controller.left(colon));
    const quint16 port = controller.mid(colon + 1).toUShort();
    if (colon < 0 || host.isNull() || port == 0)
        return true;
    QTcpServer probe;
    // Only an address in use counts as taken; after other errors the engine's own start decides.
    // The probe closes on return, which frees the port for the engine.
    return probe.listen(host, port) || probe.serverError() != QAbstractSocket::AddressInUseError;
}

void EngineSupervisor::terminateEngine()
{
    // kill() with -1 would signal every process it may, and with 0 the service's own group, so
    // such group numbers must not get through.
    if (!m_process || m_group <= 1)
        return;
    ::kill(-pid_t(m_group), SIGTERM);
    // The timer may fire when the next engine already runs, so it keeps its own copies: the
    // QPointer turns null once the process object is deleted, and m_group may hold another number
    // by then.
    const QPointer<QProcess> process = m_process;
    const qint64 group = m_group;
    QTimer::singleShot(m_options.stopGrace, this, [process, group] {
        if (process && process->state() != QProcess::NotRunning)
            ::kill(-pid_t(group), SIGKILL);
    });
}

void EngineSupervisor::onEngineFinished(QProcess *process, int exitCode, QProcess::ExitStatus status)
{
    process->deleteLater();
    if (process != m_process)
        return;
    // Whatever the engine left in its group goes with it.
    if (m_group > 1)
        ::kill(-pid_t(m_group), SIGKILL);
    qInfo().noquote() << (status == QProcess::NormalExit ? QStringLiteral("[service] engine ended with status %1").arg(exitCode)
                                                         : QStringLiteral("[service] engine ended by a signal"));
    m_process = nullptr;
    m_group = 0;
    cancelPoll();
    // Read before m_output is cleared, and only when the engine ended by itself while connecting;
    // an exit that makes way for a waiting configuration is no error.
    const QString diagnosis = m_state == VpnState::connecting && !m_pending ? diagnoseEarlyExit(exitCode, status) : QString();
    m_output.clear();
    removeWorkDir(m_workDir);
    m_workDir.clear();
    if (m_pending) {
        launch();
        return;
    }
    switch (m_state) {
    case VpnState::connecting:
        setState(VpnState::error, diagnosis);
        break;
    case VpnState::connected:
    case VpnState::disconnecting:
        setState(VpnState::disconnected);
        break;
    // poll() can set these states before it ends the engine, so its message, such as
    // errCouldNotConnect, outlives the exit.
    case VpnState::disconnected:
    case VpnState::error:
        break;
    }
}

QString EngineSupervisor::diagnoseEarlyExit(int exitCode, QProcess::ExitStatus status) const
{
    // setpriv's own failures: it could not take the engine's user or run the engine.
    if (status == QProcess::NormalExit && (exitCode == 126 || exitCode == 127))
        return QStringLiteral("errCoreLaunchFailed");
    return DesktopVpnCore::diagnoseLog(QString::fromUtf8(m_output)).value_or(QStringLiteral("errNeedsAdmin"));
}

void EngineSupervisor::poll(quint64 generation)
{
    // One request at a time: ticks that come while a reply is awaited are skipped. cancelPoll()
    // leaves the flag set, so a new engine's polls also wait for an old reply to finish.
    if (m_pollInFlight || generation != m_generation)
        return;
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/connections").arg(m_options.controller)));
    request.setRawHeader("Authorization", "Bearer " + m_secret.toUtf8());
    request.setTransferTimeout(3000);
    QNetworkReply *reply = m_http->get(request);
    m_pollInFlight = true;
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
        reply->deleteLater();
        m_pollInFlight = false;
        if (generation != m_generation || !m_process || !m_poller)
            return;
        std::optional<OJson> answer;
        if (reply->error() == QNetworkReply::NoError && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
            answer = readJsonText(reply->read(1 << 20)).value;
            if (answer && !answer->is_object())
                answer.reset();
        }
        if (answer) {
            m_misses = 0;
            const VpnStats stats = DesktopVpnCore::statsFromConnections(*answer, m_stats.uploadTotal, m_stats.downloadTotal);
            if (m_state != VpnState::connected) {
                m_stats = {stats.uploadTotal, stats.downloadTotal, 0, 0};
                setState(VpnState::connected);
                qInfo().noquote() << "[service] tunnel connected";
            } else {
                m_stats = stats;
                Q_EMIT statsChanged();
            }
            return;
        }
        if (m_state == VpnState::connecting && m_startedAt.elapsed() > m_options.startLimit.count()) {
            ++m_generation;
            cancelPoll();
            setState(VpnState::error, QStringLiteral("errCouldNotConnect"));
            terminateEngine();
        } else if (m_state == VpnState::connected && ++m_misses > m_options.missesTolerated) {
            // A good answer sets m_misses back to 0, so with the default of 3 only the fourth miss
            // in a row gets here. The state changes at once, but a start() meanwhile still waits
            // for the process to go.
            ++m_generation;
            cancelPoll();
            setState(VpnState::disconnected);
            terminateEngine();
        }
    });
}

// Does not abort a request under way; its handler drops the reply because m_generation has changed
// or no process or poller is left.
void EngineSupervisor::cancelPoll()
{
    if (m_poller) {
        m_poller->stop();
        m_poller->deleteLater();
        m_poller = nullptr;
    }
}

void EngineSupervisor::removeWorkDir(const QString &dir)
{
    // QDir treats an empty path as the current directory, which must not be removed when no engine
    // has run.
    if (!dir.isEmpty())
        QDir(dir).removeRecursively();
}

void EngineSupervisor::shutdownNow()
{
    ++m_generation;
    cancelPoll();
    m_pending.reset();
    if (m_process) {
        QProcess *process = m_process;
        // Otherwise waitForFinished() would run onEngineFinished() from within, which clears
        // m_process and reports a state in the middle of this method.
        process->disconnect(this);
        ::kill(-pid_t(m_group), SIGTERM);
        // Waits at most stopGrace plus 2 seconds, 3 in all by default. Both branches send SIGKILL
        // to the group, for children that outlive the engine.
        if (!process->waitForFinished(int(m_options.stopGrace.count()))) {
            ::kill(-pid_t(m_group), SIGKILL);
            process->waitForFinished(2000);
        } else {
            ::kill(-pid_t(m_group), SIGKILL);
        }
        m_process = nullptr;
        m_group = 0;
        delete process;
    }
    removeWorkDir(m_workDir);
    m_workDir.clear();
}

} // namespace zelvo::service
