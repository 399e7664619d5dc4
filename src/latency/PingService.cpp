#include "latency/PingService.h"

#include "engine/SingBoxBuilder.h"
#include "latency/PingAnswers.h"
#include "latency/SignalGate.h"
#include "profiles/ConfigParser.h"
#include "engine/EngineLocator.h"
#include "util/Log.h"
#include "util/PrivateTempDir.h"
#include "zelvo_build_settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QUrl>
#include <QCoro/QCoroTimer>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace zelvo {

// ---------------------------------------------------------------------------------------------
// The engine process of one start: the running process and its configuration file.

class PingService::EngineProcess
{
public:
    ~EngineProcess()
    {
        // Only reached without a stop (the service itself is going away): end it at once.
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
        delCfg();
    }

    // Starts the engine with the configuration; its control port, or nothing.
    QCoro::Task<std::optional<quint16>> start(QByteArray configText)
    {
        const auto engine = resolveSingbox();
        if (!engine) {
            logLine(QStringLiteral("[ping] no engine executable found"));
            co_return std::nullopt;
        }
        if (!writeConfig(configText))
            co_return std::nullopt;

        m_process = std::make_unique<QProcess>();
        m_process->setProgram(*engine);
        m_process->setArguments({QStringLiteral("run"), QStringLiteral("-c"), m_configFile});
        // The engine's log is not read; unread pipes would fill and stall it.
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_LINUX
        // Should the app die without stopping it, the engine goes too instead of holding the
        // control port for every later batch.
        m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
        SignalGate gate;
        gate.watch(m_process.get(), &QProcess::stateChanged);
        m_process->start();
        const QDeadlineTimer deadline(std::chrono::seconds(10));
        while (m_process->state() == QProcess::Starting) {
            if (!co_await gate.wait(deadline))
                break;
        }
        if (m_process->state() != QProcess::Running) {
            logLine(QStringLiteral("[ping] the engine did not start: %1").arg(m_process->errorString()));
            m_process.reset();
            delCfg();
            co_return std::nullopt;
        }
        writeDirectoryPids(m_dir, {QCoreApplication::applicationPid(), m_process->processId()});
        co_return controlPort(configText);
    }

    bool running() const { return m_process && m_process->state() == QProcess::Running; }
    QString configFile() const { return m_configFile; }

    // Ends the engine and waits until it has: politely first, by force after the grace time.
    // On Windows a console program never sees the polite request, so it is killed outright (the
    // ping engine has no routes to undo).
    QCoro::Task<> stop(std::chrono::milliseconds grace)
    {
        if (std::unique_ptr<QProcess> process = std::move(m_process)) {
            SignalGate gate;
            gate.watch(process.get(), &QProcess::stateChanged);
#ifdef Q_OS_WIN
            process->kill();
#else
            process->terminate();
#endif
            const QDeadlineTimer polite(grace);
            while (process->state() != QProcess::NotRunning && co_await gate.wait(polite)) {
            }
            if (process->state() != QProcess::NotRunning) {
                logLine(QStringLiteral("[ping] the engine ignored the stop request; killing it"));
                process->kill();
                const QDeadlineTimer forced(std::chrono::seconds(5));
                while (process->state() != QProcess::NotRunning && co_await gate.wait(forced)) {
                }
            }
        }
        delCfg();
    }

private:
    bool writeConfig(const QByteArray &text)
    {
        // The configuration holds every config's credentials: it goes into a directory of its own,
        // readable by the user alone, under a name nobody can make ahead. Should the app be killed,
        // the sweep finds the directory by its name and removes it once its processes are gone.
        QString error;
        const auto dir = createPrivateTempDir(QDir::tempPath(), QStringLiteral("zelvo-ping-"), &error);
        if (!dir) {
            logLine(QStringLiteral("[ping] cannot create a private folder for the engine configuration: ") + error);
            return false;
        }
        m_dir = *dir;
        writeDirectoryPids(m_dir, {QCoreApplication::applicationPid()});
        const QString path = m_dir + QStringLiteral("/config.json");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) ||
            file.write(text) != text.size() || !file.flush()) {
            logLine(QStringLiteral("[ping] cannot write the engine configuration: ") + file.errorString());
            file.close();
            delCfg();
            return false;
        }
        m_configFile = path;
        return true;
    }

    static std::optional<quint16> controlPort(const QByteArray &configText)
    {
        const auto json = parseJson(QString::fromUtf8(configText));
        if (!json || !json->is_object())
            return std::nullopt;
        const auto experimental = json->find("experimental");
        if (experimental == json->end() || !experimental->is_object())
            return std::nullopt;
        const auto api = experimental->find("clash_api");
        if (api == experimental->end() || !api->is_object())
            return std::nullopt;
        const auto controller = api->find("external_controller");
        if (controller == api->end() || !controller->is_string())
            return std::nullopt;
        const QString address = fromStd(controller->get<std::string>());
        bool ok = false;
        const uint port = address.mid(address.lastIndexOf(QLatin1Char(':')) + 1).toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return std::nullopt;
        return quint16(port);
    }

    void delCfg()
    {
        if (!m_dir.isEmpty())
            QDir(m_dir).removeRecursively();
        m_dir.clear();
        m_configFile.clear();
    }

    std::unique_ptr<QProcess> m_process;
    QString m_dir; // the private directory of this start: its configuration and process ids
    QString m_configFile;
};

// ---------------------------------------------------------------------------------------------

namespace {

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    std::optional<QString> failure;
};

// A GET to an engine's loopback control API with its own client, so no connection outlives the
// request: connectLimit until the request is on its way, replyLimit from then on.
QCoro::Task<HttpAnswer> controlGet(QUrl url, QString secret, std::chrono::milliseconds connectLimit,
                                   std::chrono::milliseconds replyLimit)
{
    QNetworkAccessManager http;
    http.setProxy(QNetworkProxy::NoProxy); // loopback, never through a proxy
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!secret.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + secret.toUtf8());
    std::unique_ptr<QNetworkReply> reply(http.get(request));

    SignalGate gate;
    gate.watch(reply.get(), &QNetworkReply::finished);
    gate.watch(reply.get(), &QNetworkReply::requestSent);
    bool sent = false;
    QObject::connect(reply.get(), &QNetworkReply::requestSent, reply.get(), [&sent] { sent = true; });
    bool replyClock = false;
    QDeadlineTimer deadline(connectLimit);
    while (!reply->isFinished()) {
        if (sent && !replyClock) {
            replyClock = true;
            deadline = QDeadlineTimer(replyLimit);
        }
        if (!co_await gate.wait(deadline) && !reply->isFinished() && !(sent && !replyClock)) {
            reply->abort();
            co_return HttpAnswer{0, {}, sent ? QStringLiteral("timed out waiting for the answer")
                                             : QStringLiteral("connection timed out")};
        }
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return HttpAnswer{0, {}, reply->errorString()};
    co_return HttpAnswer{status.toInt(), reply->readAll(), std::nullopt};
}

} // namespace

// ---------------------------------------------------------------------------------------------

PingService::PingService(QObject *parent)
    : PingService(Options{}, parent)
{
}

PingService::PingService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (m_options.testHost.isEmpty())
        m_options.testHost = QString::fromUtf8(build::kPingTestHost);
}

PingService::~PingService() = default;

int PingService::removeStaleConfigs(const QString &tempDir)
{
    static const QRegularExpression dirName(QStringLiteral("^zelvo-ping-[0-9a-z]+$"));
    int removed = removeStaleTempDirs(tempDir, dirName);
    // Earlier versions wrote the configuration straight into the temporary folder. The engine
    // reads it only as it starts, so a file of this user a minute old is no longer needed.
    static const QRegularExpression fileName(QStringLiteral("^zelvo-ping-[0-9a-z]+\\.json$"));
    QDirIterator it(tempDir, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (!fileName.match(entry.fileName()).hasMatch() || entry.isSymLink())
            continue;
#ifdef Q_OS_UNIX
        if (entry.ownerId() != ::geteuid())
            continue;
#endif
        if (entry.lastModified().secsTo(QDateTime::currentDateTime()) >= 60 && QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    if (removed > 0)
        logLine(QStringLiteral("[ping] removed %1 stale engine configuration(s)").arg(removed));
    return removed;
}

PingService &PingService::instance()
{
    static PingService *service = new PingService(); // lives as long as the process
    return *service;
}

PingService::Lease::~Lease()
{
    if (m_service)
        m_service->release();
}

PingService::Lease &PingService::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        if (m_service)
            m_service->release();
        m_service = std::exchange(other.m_service, nullptr);
    }
    return *this;
}

QCoro::Task<std::optional<PingService::Lease>> PingService::acquire(std::chrono::milliseconds maxWait)
{
    QPointer<PingService> self(this);
    const QDeadlineTimer deadline = maxWait.count() < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                        : QDeadlineTimer(maxWait);
    SignalGate gate;
    gate.watch(this, &PingService::released);
    while (self && m_leased) {
        if (!co_await gate.wait(deadline))
            co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    m_leased = true;
    co_return Lease(this);
}

void PingService::release()
{
    m_leased = false;
    // Waiters resume from the event loop, not inside the holder's clean-up.
    QMetaObject::invokeMethod(this, [this] {
        if (!m_leased)
            emit released();
    }, Qt::QueuedConnection);
}

QString PingService::testUrl(bool https) const
{
    return (https ? QStringLiteral("https") : QStringLiteral("HTTP")) + QStringLiteral("://") + m_options.testHost +
           QStringLiteral("/generate_204");
}

QString PingService::configFile() const
{
    return m_core ? m_core->configFile() : QString();
}

QCoro::Task<bool> PingService::start(QStringList texts)
{
    QPointer<PingService> self(this);
    co_await stop();
    if (!self)
        co_return false;

    QList<std::optional<ProxyProfile>> profiles;
    profiles.reserve(texts.size());
    for (const QString &text : std::as_const(texts))
        profiles << ConfigParser::parse(text);
    OJson ping = SingBoxBuilder::buildPing(profiles);
    for (const auto &tag : ping["tags"])
        m_tags << (tag.is_string() ? std::optional<QString>(fromStd(tag.get<std::string>())) : std::nullopt);
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        if (!profiles[i])
            continue;
        if (profiles[i]->type == ProxyType::wireguard)
            m_wireguardIdx.insert(i);
        if (profiles[i]->network == QLatin1String("xhttp"))
            m_xhttpIdx.insert(i);
    }
    m_warmedIdx.clear();

    // The control API answers only to this start's secret.
    const QString secret = newSecret();
    ping["config"]["experimental"]["clash_api"]["secret"] = toStd(secret);
    // Once per process: configurations that a killed run left behind.
    static const bool swept = (removeStaleConfigs(QDir::tempPath()), true);
    Q_UNUSED(swept);
    auto core = std::make_unique<EngineProcess>();
    const auto port = co_await core->start(QByteArray::fromStdString(ping["config"].dump()));
    if (!self)
        co_return false;
    m_core = std::move(core);
    if (!port)
        co_return false;
    m_port = port;
    m_secret = secret;
    co_return co_await waitClashApi();
}

QCoro::Task<> PingService::stop()
{
    m_port.reset();
    m_tags.clear();
    m_wireguardIdx.clear();
    m_warmedIdx.clear();
    m_xhttpIdx.clear();
    m_secret.clear();
    if (std::unique_ptr<EngineProcess> core = std::move(m_core))
        co_await core->stop(m_options.stopGrace);
}

QCoro::Task<bool> PingService::waitClashApi()
{
    if (!m_port)
        co_return false;
    QPointer<PingService> self(this);
    const quint16 port = *m_port;
    const QString secret = m_secret;
    const Options options = m_options;
    const QDeadlineTimer deadline(options.apiWait);
    while (true) {
        if (co_await clashUp(port, secret, options.probeConnect, options.probeReply))
            co_return true;
        // An engine that has already ended will not answer: no need to wait out the limit.
        if (!self || !m_core || !m_core->running() || deadline.hasExpired())
            co_return false;
        co_await QCoro::sleepFor(std::min(options.apiStep, std::chrono::milliseconds(deadline.remainingTime())));
        if (!self || deadline.hasExpired())
            co_return false;
    }
}

QCoro::Task<bool> PingService::clashUp(quint16 port, QString secret, std::chrono::milliseconds connectLimit,
                                       std::chrono::milliseconds replyLimit)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/proxies").arg(port));
    const HttpAnswer answer = co_await controlGet(url, secret, connectLimit, replyLimit);
    co_return !answer.failure && answer.status == 200;
}

std::optional<QString> PingService::tagFor(qsizetype i) const
{
    if (i < 0 || i >= m_tags.size())
        return std::nullopt;
    return m_tags[i];
}

QCoro::Task<std::optional<int>> PingService::delay(qsizetype i)
{
    co_return (co_await delayResult(i)).delay;
}

QCoro::Task<PingResult> PingService::delayResult(qsizetype i)
{
    const auto tag = tagFor(i);
    if (!tag || !m_port)
        co_return PingResult::failed(pingError::unreachable());
    // Everything this measurement needs is taken now, so it never reads a later batch's state.
    Query query{*m_port, *tag, testUrl(m_xhttpIdx.contains(i)), m_secret, m_options.engineTestTimeoutMs,
                m_options.queryConnect, m_options.queryReply};
    // The first request through a WireGuard endpoint includes its handshake; the second
    // measures the path.
    if (m_wireguardIdx.contains(i) && !m_warmedIdx.contains(i)) {
        m_warmedIdx.insert(i);
        const PingResult warmUp = co_await queryDelay(query);
        if (!warmUp.delay)
            co_return warmUp;
    }
    co_return co_await queryDelay(std::move(query));
}

QCoro::Task<PingResult> PingService::queryDelay(Query query)
{
    const QByteArray target = "http://127.0.0.1:" + QByteArray::number(query.port) + "/proxies/" +
                              QUrl::toPercentEncoding(query.tag) + "/delay?timeout=" +
                              QByteArray::number(query.engineTestTimeoutMs) + "&url=" +
                              QUrl::toPercentEncoding(query.testUrl);
    const HttpAnswer answer = co_await controlGet(QUrl::fromEncoded(target, QUrl::StrictMode), query.secret,
                                                  query.connectLimit, query.replyLimit);
    if (answer.failure)
        co_return PingResult::failed(*answer.failure);

    co_return readDelayAnswer(answer.status, answer.body);
}

} // namespace zelvo
