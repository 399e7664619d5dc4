#include "tunnel/DesktopVpnCore.h"

#include "engine/EngineLocator.h"
#include "engine/SingBoxBuilder.h"
#include "latency/PingService.h"
#include "tunnel/WrapperScripts.h"
#include "util/JsonRead.h"
#include "util/Log.h"
#include "util/PrivateFile.h"
#include "util/PrivateTempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTimer>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif
#ifdef Q_OS_UNIX
#include <csignal>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace zelvo {

using namespace std::chrono_literals;

namespace {

#ifdef Q_OS_WIN
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// The rights a TUN interface needs: root, or the engine's own file capabilities; otherwise ask
// through pkexec when it exists.
QStringList defaultElevation(const QString &engine)
{
#ifdef Q_OS_LINUX
    if (::geteuid() == 0)
        return {};
    if (::getxattr(QFile::encodeName(engine).constData(), "security.capability", nullptr, 0) > 0)
        return {};
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (!pkexec.isEmpty())
        return {pkexec};
#else
    Q_UNUSED(engine);
#endif
    return {};
}

qint64 integerMember(const OJson &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number())
        return 0;
    if (it->is_number_integer())
        return it->get<qint64>();
    const double d = it->get<double>();
    if (!(d == d) || d >= 9.2e18 || d <= -9.2e18)
        return 0;
    return qint64(d);
}

qint64 clampedSpeed(qint64 delta) { return std::clamp<qint64>(delta, 0, qint64(1) << 62); }

#ifndef Q_OS_WIN
constexpr int kWrapperRefused = 3; // the POSIX wrapper's exit status when it refuses to start
#endif

constexpr int kSweepDelayMs = 2000; // from the first core to the sweep of stale sessions
constexpr int kEngineGrace = 10000; // for an engine asked to stop, before it is killed (as the wrapper waits)

} // namespace

QString vpnStateName(VpnState state)
{
    switch (state) {
    case VpnState::disconnected:
        return QStringLiteral("disconnected");
    case VpnState::connecting:
        return QStringLiteral("connecting");
    case VpnState::connected:
        return QStringLiteral("connected");
    case VpnState::disconnecting:
        return QStringLiteral("disconnecting");
    case VpnState::error:
        return QStringLiteral("error");
    }
    return {};
}

DesktopVpnCore::DesktopVpnCore(QObject *parent)
    : DesktopVpnCore(Options{}, parent)
{
}

DesktopVpnCore::DesktopVpnCore(Options options, QObject *parent)
    : VpnCore(parent)
    , m_options(std::move(options))
{
    // Once per process: what earlier runs of the app left behind (a configuration holds
    // credentials) goes, unless its app or wrapper still runs. A moment after start: reading a
    // temporary folder of thousands of entries would hold up the first frame. The sessions of
    // this process are never taken for stale ones (its own process is alive).
    static const bool swept = [] {
        QTimer::singleShot(kSweepDelayMs, [] {
            removeStaleSessions(QDir::tempPath());
            PingService::removeStaleConfigs(QDir::tempPath());
        });
        return true;
    }();
    Q_UNUSED(swept);
}

int DesktopVpnCore::removeStaleSessions(const QString &tempDir)
{
    // Names as ensureSessionDir makes them (and as earlier versions did).
    static const QRegularExpression sessionName(QStringLiteral("^zelvo-[0-9a-z]+$"));
    const int removed = removeStaleTempDirs(tempDir, sessionName);
    if (removed > 0)
        qDebug().noquote() << QStringLiteral("[vpn] removed %1 stale session folder(s)").arg(removed);
    return removed;
}

void DesktopVpnCore::releaseSessionDir()
{
    if (m_sessionDir.isEmpty() || !m_ctrlFile.isEmpty() || m_state == VpnState::connecting
        || m_state == VpnState::connected)
        return;
    for (const QPointer<QProcess> &p : std::as_const(m_wrappers)) {
        if (p && p->state() != QProcess::NotRunning) {
            // Once the wrapper is gone; a start meanwhile keeps the directory.
            connect(p, &QProcess::finished, this, [this] { releaseSessionDir(); }, Qt::SingleShotConnection);
            return;
        }
    }
    QDir(m_sessionDir).removeRecursively();
    m_sessionDir.clear();
}

void DesktopVpnCore::writePids(qint64 wrapperPid)
{
    // "<app pid> [<wrapper pid>]": the sweep leaves the directory while either runs.
    writeDirectoryPids(m_sessionDir, {QCoreApplication::applicationPid(), wrapperPid});
}

DesktopVpnCore::~DesktopVpnCore()
{
    cancelTicker();
    bool wrapperRunning = false;
    for (const QPointer<QProcess> &p : std::as_const(m_wrappers))
        wrapperRunning = wrapperRunning || (p && p->state() != QProcess::NotRunning);
    // A directory still in use by a wrapper is left to the sweep of a later start.
    if (!wrapperRunning && !m_sessionDir.isEmpty())
        QDir(m_sessionDir).removeRecursively();
    // Destroying a QProcess kills its child. The wrapper must outlive the app instead: it stops
    // the engine by itself once it sees the app process gone, so running wrappers are let go.
    for (const QPointer<QProcess> &p : std::as_const(m_wrappers)) {
        if (p && p->state() != QProcess::NotRunning) {
            p->disconnect(this);
            p->setParent(nullptr);
        }
    }
}

QString DesktopVpnCore::defaultController() { return QString::fromLatin1(SingBoxBuilder::kTunnelController); }

void DesktopVpnCore::emitStatus(VpnState state, std::optional<QString> message, VpnStats stats)
{
    m_state = state;
    const VpnStatus event{state, stats, std::move(message)};
    QMetaObject::invokeMethod(this, [this, event] { Q_EMIT status(event); }, Qt::QueuedConnection);
}

bool DesktopVpnCore::hasXhttpTransport(const OJson &value)
{
    if (value.is_object()) {
        const auto type = value.find("type");
        if (type != value.end() && type->is_string() && type->get<std::string>() == "xhttp")
            return true;
        for (const auto &[key, member] : value.items()) {
            if (hasXhttpTransport(member))
                return true;
        }
        return false;
    }
    if (value.is_array()) {
        for (const auto &item : value) {
            if (hasXhttpTransport(item))
                return true;
        }
    }
    return false;
}

bool DesktopVpnCore::usesXhttp(const QString &configJson)
{
    const auto json = parseJson(configJson);
    return json && hasXhttpTransport(*json);
}

QString DesktopVpnCore::withClashApi(const QString &configJson, const QString &controller, const QString &secret)
{
    auto json = parseJson(configJson);
    if (!json || !json->is_object())
        return configJson;
    OJson experimental = OJson::object();
    if (const auto it = json->find("experimental"); it != json->end() && it->is_object())
        experimental = *it;
    OJson api = OJson::object();
    api["external_controller"] = toStd(controller);
    api["secret"] = toStd(secret);
    experimental["clash_api"] = std::move(api);
    (*json)["experimental"] = std::move(experimental);
    return dumpJson(*json);
}

std::optional<QString> DesktopVpnCore::lastMeaningfulLine(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    const QStringList lines = text.split(breaks);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (line.isEmpty())
            continue;
        if (line.size() > 240)
            return line.left(240) + QChar(0x2026);
        return line;
    }
    return std::nullopt;
}

std::optional<QString> DesktopVpnCore::diagnoseExit(const QString &logPath)
{
    QFile file(logPath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return diagnoseLog(QString::fromUtf8(file.readAll()));
}

VpnStats DesktopVpnCore::statsFromConnections(const OJson &answer, qint64 previousUp, qint64 previousDown)
{
    const qint64 up = integerMember(answer, "uploadTotal");
    const qint64 down = integerMember(answer, "downloadTotal");
    return {up, down, clampedSpeed(up - previousUp), clampedSpeed(down - previousDown)};
}

std::optional<QString> DesktopVpnCore::diagnoseLog(QString content)
{
    if (content.trimmed().isEmpty())
        return std::nullopt;
    if (content.size() > 4000)
        content = content.right(4000);
    const QString lower = content.toLower();
    const auto containsAny = [&lower](std::initializer_list<const char *> words) {
        for (const char *w : words) {
            if (lower.contains(QLatin1String(w)))
                return true;
        }
        return false;
    };
    if (lower.contains(QLatin1String("xhttp")))
        return QStringLiteral("xhttpUnsupported");
    if (containsAny({"wintun", "createfile", ".dll", "configure tun", "create tun", "tun device"}))
        return lastMeaningfulLine(content).value_or(QStringLiteral("errNeedsAdmin"));
    if (containsAny({"decode config", "unmarshal", "unknown field", "unknown transport", "invalid config", "parse", "json:"}))
        return lastMeaningfulLine(content).value_or(QStringLiteral("invalidConfig"));
    return std::nullopt;
}

QString DesktopVpnCore::ensureSessionDir()
{
    // Reused only while it is still the private directory this process made.
    if (!m_sessionDir.isEmpty()) {
#ifdef Q_OS_UNIX
        struct stat st {};
        if (::lstat(QFile::encodeName(m_sessionDir).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
            return m_sessionDir;
#else
        if (QFileInfo(m_sessionDir).isDir() && !QFileInfo(m_sessionDir).isSymLink())
            return m_sessionDir;
#endif
    }
    // A name nobody can guess ahead, never one that exists: another local user cannot block a
    // connect by making the names first.
    QString error;
    const auto dir = createPrivateTempDir(QDir::tempPath(), QStringLiteral("zelvo-"), &error);
    if (!dir)
        throw std::runtime_error("cannot create the session directory: " + error.toStdString());
    m_sessionDir = *dir;
    writePids(0);
    return m_sessionDir;
}

QCoro::Task<> DesktopVpnCore::start(QString configJson, bool, int)
{
    const quint64 seq = ++m_startSeq;
    cleanupTunnelFiles();
    emitStatus(VpnState::connecting);
    if (usesXhttp(configJson)) {
        emitStatus(VpnState::error, QStringLiteral("xhttpUnsupported"));
        co_return;
    }
    const auto engine = resolveSingbox();
    if (!engine) {
        logLine(QStringLiteral("[tunnel] no sing-box executable at: ") + singboxCandidates().join(QStringLiteral(", ")));
        emitStatus(VpnState::error, QStringLiteral("errSingboxNotFound"));
        co_return;
    }
    // One engine at a time: a wrapper of an earlier start, whose control file is gone now, is
    // let finish first, or both engines would contend for the control port.
    QPointer<DesktopVpnCore> self(this);
    co_await waitForEarlierWrappers();
    if (!self || seq != m_startSeq)
        co_return;
    // An engine left running by an earlier session (its wrapper killed, say) would keep the
    // control port, and this start would only time out.
    const bool portFree = co_await freeControlPort();
    if (!self || seq != m_startSeq)
        co_return;
    if (!portFree) {
        logLine(QStringLiteral("[tunnel] the control port %1 is held by another program").arg(m_options.controller));
        emitStatus(VpnState::error, QStringLiteral("The engine's control port %1 is in use by another program").arg(m_options.controller));
        releaseSessionDir();
        co_return;
    }

    const QString dir = ensureSessionDir();
    const QString sep = QString(QLatin1Char(kSep));
    m_secret = newSecret();
    const QString configPath = dir + sep + QStringLiteral("config-%1.json").arg(m_configSeq++);
    QString error;
    if (!writePrivateFileAtomically(configPath, withClashApi(configJson, m_options.controller, m_secret).toUtf8(), &error))
        throw std::runtime_error("cannot write the engine configuration: " + error.toStdString());
    m_configFile = configPath;
    const QString ctrlPath = dir + sep + QStringLiteral("ctrl");
    if (!writePrivateFileAtomically(ctrlPath, "run", &error))
        throw std::runtime_error("cannot write the control file: " + error.toStdString());
    m_ctrlFile = ctrlPath;
    m_logPath = dir + sep + QStringLiteral("sing-box.log");

    const bool launched = co_await spawnElevated(*engine, configPath, ctrlPath, m_logPath, seq);
    if (!self || seq != m_startSeq)
        co_return; // a newer start or a stop took over (and cleaned up)
    if (!launched) {
        emitStatus(VpnState::error, QStringLiteral("errCoreLaunchFailed"));
        cleanupTunnelFiles();
        releaseSessionDir();
        co_return;
    }
    m_startedAt.start();
    m_lastDown = m_lastUp = 0;
    m_misses = 0;
    cancelTicker();
    m_ticker = new QTimer(this);
    m_ticker->setInterval(m_options.pollInterval);
    connect(m_ticker, &QTimer::timeout, this, [this, seq] { tick(seq); });
    m_ticker->start();
}

QCoro::Task<bool> DesktopVpnCore::spawnElevated(QString engine, QString config, QString ctrl, QString log, quint64 seq)
{
    const QString appPid = QString::number(QCoreApplication::applicationPid());
    QString program;
    QStringList arguments;
    bool elevated = false;
#ifdef Q_OS_WIN
    const QString script = QDir::toNativeSeparators(QDir::tempPath()) + QStringLiteral("\\zelvo-run.ps1");
    {
        QSaveFile file(script);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(windowsWrapperFile(engine, config, ctrl, appPid, log)) < 0 || !file.commit())
            co_return false;
    }
    program = QStringLiteral("powershell");
    arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                 QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"), QStringLiteral("-File"), script};
    m_stateFile = ctrl + QStringLiteral(".state");
#else
    const QStringList elevation = m_options.elevateWith.value_or(defaultElevation(engine));
    elevated = !elevation.isEmpty();
    // With raised rights the wrapper keeps its state in a directory of its own, outside the
    // user's reach, and takes the configuration on standard input (see the wrapper's text).
    const QString privateDir = elevated ? QStringLiteral("/tmp/zelvo-priv-") + newSecret().left(24) : QString();
    m_stateFile = elevated ? privateDir + QStringLiteral("/state") : ctrl + QStringLiteral(".state");
    // The script travels on the command line, never as a file: a file in the user's directory
    // could be changed between its writing and its running with raised rights.
    QStringList command = elevation;
    command << QStringLiteral("/bin/sh") << QStringLiteral("-c")
            << posixWrapperScript(engine, config, ctrl, appPid, QString::number(::geteuid()), privateDir)
            << QStringLiteral("zelvo-wrapper");
    program = command.takeFirst();
    arguments = command;
#endif
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
#ifdef Q_OS_WIN
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
#else
    // The app opens every file the wrapper and engine write or read, with its own rights.
    process->setStandardInputFile(elevated ? config : QProcess::nullDevice());
    process->setStandardOutputFile(log + QStringLiteral(".out"), QIODevice::Truncate);
    process->setStandardErrorFile(log, QIODevice::Truncate);
#endif
#ifdef Q_OS_UNIX
    // Its own session: a Ctrl-C or hang-up meant for the app never reaches wrapper or engine.
    process->setChildProcessModifier([] { ::setsid(); });
#endif
    m_wrappers.append(process);
    QPointer<DesktopVpnCore> self(this);
    const bool started = co_await qCoro(process).start();
    if (!self)
        co_return false;
    if (!started) {
        m_wrappers.removeAll(process);
        process->deleteLater();
        co_return false;
    }
    connect(process, &QProcess::finished, process, [process] { process->deleteLater(); });
#ifdef Q_OS_UNIX
    // The wrapper leads its own process group, which the engine shares. A wrapper that did not
    // end by itself (killed) has not stopped the engine: the rest of its group is ended here,
    // politely first. An engine running with raised rights is out of the app's reach; the
    // wrapper has it end through the parent-death signal instead.
    const pid_t group = pid_t(process->processId());
    connect(process, &QProcess::finished, this, [group](int, QProcess::ExitStatus exitStatus) {
        if (exitStatus == QProcess::CrashExit)
            endProcessGroup(group);
    });
#endif
    writePids(process->processId());
    if (seq == m_startSeq) {
        m_process = process;
        watchOneShotExit(process, elevated);
    }
    co_return true;
}

void DesktopVpnCore::watchOneShotExit(QProcess *process, bool elevated)
{
    connect(process, &QProcess::finished, this, [this, process, elevated](int exitCode, QProcess::ExitStatus exitStatus) {
        m_wrappers.removeAll(process);
        // Only the wrapper of the current start speaks for the tunnel: an earlier one that ends
        // late must not turn a newer start into an error.
        if (process != m_process)
            return;
        m_process = nullptr;
        if (m_state == VpnState::connected) {
            cancelTicker();
            emitStatus(VpnState::disconnected);
            cleanupTunnelFiles();
            releaseSessionDir();
        } else if (m_state == VpnState::connecting) {
            cancelTicker();
            // The log is read before the session's files go, as after a stop.
            emitStatus(VpnState::error, diagnoseEarlyExit(exitCode, exitStatus, elevated));
            cleanupTunnelFiles();
            releaseSessionDir();
        }
    });
}

QString DesktopVpnCore::diagnoseEarlyExit(int exitCode, QProcess::ExitStatus exitStatus, bool elevated) const
{
    if (elevated && exitStatus == QProcess::NormalExit && (exitCode == 126 || exitCode == 127))
        return QStringLiteral("errAuthCancelled");
#ifndef Q_OS_WIN
    // The wrapper refused its session directory; its reason is the last line it wrote.
    if (exitStatus == QProcess::NormalExit && exitCode == kWrapperRefused) {
        QFile file(m_logPath);
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(8192)) : QString();
        return lastMeaningfulLine(text).value_or(QStringLiteral("errCoreLaunchFailed"));
    }
#endif
    return diagnoseExit(m_logPath).value_or(QStringLiteral("errNeedsAdmin"));
}

QCoro::Task<std::optional<OJson>> DesktopVpnCore::clashConnections()
{
    const QUrl url(QStringLiteral("http://%1/connections").arg(m_options.controller));
    const QByteArray authorization = "Bearer " + m_secret.toUtf8();
    QNetworkAccessManager http;
    http.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorization);
    request.setTransferTimeout(3000);
    std::unique_ptr<QNetworkReply> reply(http.get(request));
    co_await reply.get();
    if (reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    const QByteArray body = reply->readAll();
    std::optional<OJson> json = readJsonText(body).value;
    if (!json || !json->is_object())
        co_return std::nullopt;
    co_return json;
}

QCoro::Task<> DesktopVpnCore::tick(quint64 seq)
{
    QPointer<DesktopVpnCore> self(this);
    const auto answer = co_await clashConnections();
    // A poll that was under way when the tunnel was stopped or restarted is stale.
    if (!self || seq != m_startSeq || !m_ticker || !m_ticker->isActive())
        co_return;
    if (answer) {
        m_misses = 0;
        const VpnStats stats = statsFromConnections(*answer, m_lastUp, m_lastDown);
        m_lastDown = stats.downloadTotal;
        m_lastUp = stats.uploadTotal;
        emitStatus(VpnState::connected, std::nullopt, stats);
        co_return;
    }
    if (m_state == VpnState::connecting) {
        if (m_startedAt.elapsed() > m_options.startLimit.count()) {
            emitStatus(VpnState::error, QStringLiteral("errCouldNotConnect"));
            cancelTicker();
            writeControl("stop");
            cleanupTunnelFiles();
            // The configuration and the engine's files go once the wrapper has stopped it.
            releaseSessionDir();
        }
    } else if (m_state == VpnState::connected) {
        if (++m_misses > m_options.missesTolerated) {
            cancelTicker();
            writeControl("stop");
            cleanupTunnelFiles();
            emitStatus(VpnState::disconnected);
            releaseSessionDir();
        }
    }
}

QCoro::Task<> DesktopVpnCore::stop()
{
    if (m_state == VpnState::disconnected)
        co_return;
    const quint64 seq = ++m_startSeq;
    emitStatus(VpnState::disconnecting);
    writeControl("stop");
    cancelTicker();
    QPointer<DesktopVpnCore> self(this);
    co_await waitForCoreDown();
    if (!self || seq != m_startSeq)
        co_return; // a start began meanwhile; its files and state are its own
    cleanupTunnelFiles();
    emitStatus(VpnState::disconnected);
    // The configuration (credentials), the logs and the rest go once the wrapper is gone.
    releaseSessionDir();
}

QCoro::Task<> DesktopVpnCore::waitForCoreDown()
{
    const QString stateFile = m_ctrlFile.isEmpty() ? QString() : m_stateFile;
    QElapsedTimer clock;
    clock.start();
    QPointer<DesktopVpnCore> self(this);
    while (clock.elapsed() < m_options.stopBound.count()) {
        bool stopped = true;
        if (!stateFile.isEmpty()) {
            QFile file(stateFile);
            if (file.exists() && file.open(QIODevice::ReadOnly))
                stopped = file.readAll().trimmed() == "stopped";
        }
        if (stopped) {
            const auto answer = co_await clashConnections();
            if (!self || !answer)
                co_return;
        }
        co_await QCoro::sleepFor(m_options.stopCheckInterval);
        if (!self)
            co_return;
    }
}

void DesktopVpnCore::endProcessGroup(qint64 group)
{
#ifdef Q_OS_UNIX
    if (group <= 1 || ::kill(-pid_t(group), SIGTERM) != 0)
        return; // nothing left of it (or nothing of it this user may signal)
    qDebug().noquote() << "[tunnel] the wrapper ended without stopping the engine; ending it";
    QTimer::singleShot(kEngineGrace, [group] { ::kill(-pid_t(group), SIGKILL); });
#else
    Q_UNUSED(group);
#endif
}

QList<qint64> DesktopVpnCore::leftoverEngines(const QString &tempDir)
{
    QList<qint64> found;
#ifdef Q_OS_LINUX
    // An engine of a session of this user runs "<engine> run -c <session>/config-N.json". It is
    // a leftover unless the app that made the session still runs (and is not this one, whose
    // wrappers are all gone by the time this is asked).
    const QString sessions = QRegularExpression::escape(QDir(tempDir).absolutePath());
    const QRegularExpression configPath(QStringLiteral("^") + sessions + QStringLiteral("/zelvo-[0-9a-z]+/config-[0-9]+\\.json$"));
    const qint64 self = QCoreApplication::applicationPid();
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool numeric = false;
        const qint64 pid = it.fileName().toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        struct stat st {};
        if (::stat(QFile::encodeName(it.filePath()).constData(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        QFile cmdline(it.filePath() + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.read(8192).split('\0');
        if (args.size() < 4 || args[1] != "run" || args[2] != "-c")
            continue;
        const QString config = QFile::decodeName(args[3]);
        if (!configPath.match(config).hasMatch())
            continue;
        QFile pids(QFileInfo(config).absolutePath() + QStringLiteral("/pids"));
        if (pids.open(QIODevice::ReadOnly)) {
            const qint64 app = pids.read(256).simplified().split(' ').value(0).toLongLong();
            if (app != self && processAlive(app))
                continue; // the tunnel of another running app
        }
        found << pid;
    }
#else
    Q_UNUSED(tempDir);
#endif
    return found;
}

QCoro::Task<bool> DesktopVpnCore::freeControlPort()
{
    const QString controller = m_options.controller;
    const qsizetype colon = controller.lastIndexOf(QLatin1Char(':'));
    const QHostAddress host(controller.left(colon));
    const quint16 port = controller.mid(colon + 1).toUShort();
    const auto portFree = [host, port] {
        QTcpServer probe;
        return probe.listen(host, port) || probe.serverError() != QAbstractSocket::AddressInUseError;
    };
    if (colon < 0 || host.isNull() || port == 0 || portFree())
        co_return true;
    const QList<qint64> engines = leftoverEngines(QDir::tempPath());
#ifdef Q_OS_UNIX
    if (engines.isEmpty())
        co_return false;
    qDebug().noquote() << QStringLiteral("[tunnel] stopping %1 engine(s) left running by an earlier session").arg(engines.size());
    QPointer<DesktopVpnCore> self(this);
    QElapsedTimer clock;
    clock.start();
    for (const qint64 pid : engines)
        ::kill(pid_t(pid), SIGTERM);
    bool forced = false;
    while (!portFree()) {
        if (!forced && clock.elapsed() >= kEngineGrace) {
            for (const qint64 pid : engines)
                ::kill(pid_t(pid), SIGKILL);
            forced = true;
        } else if (forced && clock.elapsed() >= kEngineGrace + 3000) {
            co_return false;
        }
        co_await QCoro::sleepFor(100ms);
        if (!self)
            co_return false;
    }
    co_return true;
#else
    Q_UNUSED(engines);
    co_return false;
#endif
}

QCoro::Task<> DesktopVpnCore::waitForEarlierWrappers()
{
    QElapsedTimer clock;
    clock.start();
    QPointer<DesktopVpnCore> self(this);
    const auto running = [this] {
        for (const QPointer<QProcess> &p : std::as_const(m_wrappers)) {
            if (p && p->state() != QProcess::NotRunning)
                return true;
        }
        return false;
    };
    while (running() && clock.elapsed() < m_options.stopBound.count()) {
        co_await QCoro::sleepFor(m_options.stopCheckInterval);
        if (!self)
            co_return;
    }
}

void DesktopVpnCore::writeControl(const QByteArray &value)
{
    if (!m_ctrlFile.isEmpty())
        writePrivateFileAtomically(m_ctrlFile, value);
}

void DesktopVpnCore::cancelTicker()
{
    if (m_ticker) {
        m_ticker->stop();
        m_ticker->deleteLater();
        m_ticker = nullptr;
    }
}

void DesktopVpnCore::cleanupTunnelFiles()
{
    cancelTicker();
    if (!m_configFile.isEmpty()) {
        QFile::remove(m_configFile);
        m_configFile.clear();
    }
    if (!m_ctrlFile.isEmpty()) {
        QFile::remove(m_stateFile);
        QFile::remove(m_ctrlFile);
        m_ctrlFile.clear();
    }
    m_process = nullptr;
}

} // namespace zelvo
