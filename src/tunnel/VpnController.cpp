/*
 * Keeps one tunnel running for the chosen entry and publishes its state as a single runtime
 * record. A connect stores the target, and start() turns its URI into an engine configuration and
 * hands that to the core. From then on the core's status events drive the record, the internet
 * check after reaching connected and the timed reconnects after a drop. Coroutines and event
 * handlers share m_wantConnected, m_userStopped, m_attempts and the reconnect timer. The
 * controller can be destroyed while a coroutine is suspended, so members are touched after a wait
 * only once a QPointer shows it still exists.
 */
#include "tunnel/VpnController.h"

#include "profiles/ConfigParser.h"
#include "zelvo_build_settings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <memory>

namespace zelvo {

namespace {
// Disconnecting counts as up because a switch must still wait for it to finish; error does not, so
// a switch from there connects at once.
bool isUp(VpnState s) { return s == VpnState::connected || s == VpnState::connecting || s == VpnState::disconnecting; }
} // namespace

VpnRuntime VpnRuntime::copyWith(const Change &c) const
{
    VpnRuntime next = *this;
    if (c.status)
        next.status = *c.status;
    if (c.stats)
        next.stats = *c.stats;
    if (c.activeRemark)
        next.activeRemark = c.activeRemark;
    if (c.activeUri)
        next.activeUri = c.activeUri;
    // Clearing wins over a new value given in the same change.
    next.error = c.clearError ? std::nullopt : (c.error ? c.error : error);
    next.internetOk = c.clearInternet ? std::nullopt : (c.internetOk ? c.internetOk : internetOk);
    if (c.reconnecting)
        next.reconnecting = *c.reconnecting;
    return next;
}

OJson VpnRuntime::toJson() const
{
    OJson j = OJson::object();
    j["status"] = toStd(vpnStateName(status));
    j["uploadTotal"] = stats.uploadTotal;
    j["downloadTotal"] = stats.downloadTotal;
    j["uploadSpeed"] = stats.uploadSpeed;
    j["downloadSpeed"] = stats.downloadSpeed;
    j["error"] = error ? OJson(toStd(*error)) : OJson(nullptr);
    j["internetOk"] = internetOk ? OJson(*internetOk) : OJson(nullptr);
    j["reconnecting"] = reconnecting;
    return j;
}

VpnController::VpnController(VpnCore *core, SettingsReader settings, QObject *parent)
    : VpnController(core, std::move(settings), Options{}, parent)
{
}

VpnController::VpnController(VpnCore *core, SettingsReader settings, Options options, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_settings(std::move(settings))
    , m_options(std::move(options))
{
    // Connected before resync() reads the state, so that no later change of the core goes unheard.
    QObject::connect(m_core, &VpnCore::status, this, &VpnController::onStatus);
    resync();
}

VpnController::~VpnController() { cancelReconnect(); }

QUrl VpnController::defaultProbeUrl() { return QUrl(QString::fromUtf8(build::kProbeUrl)); }

void VpnController::setRuntime(VpnRuntime next)
{
    // Stored before the signal, so a slot that calls runtime() reads the new record. The signal is
    // emitted even when nothing differs.
    m_runtime = std::move(next);
    Q_EMIT runtimeChanged();
}

void VpnController::resync()
{
    const VpnState state = m_core->query();
    // Recorded here too, so that the next event is compared with the state the core was really in.
    m_lastCoreState = state;
    update({.status = state});
    if (state == VpnState::connected) {
        m_wantConnected = true;
        verifyInternet();
    }
}

QCoro::Task<bool> VpnController::connect(ConfigEntry entry, bool ownConfig, int sessionLimitMinutes)
{
    // Zero attempts marks a start made by the user: onStatus() does not retry it when it fails
    // before connecting.
    m_attempts = 0;
    m_target = Target{{entry}, entry.remark, ownConfig, sessionLimitMinutes};
    co_return co_await start();
}

QCoro::Task<bool> VpnController::start()
{
    if (!m_target)
        co_return false;
    m_userStopped = false;
    // A start replaces any pending reconnect; otherwise the timer would start the engine a second
    // time.
    cancelReconnect();
    const Target target = *m_target;
    const ConfigEntry entry = target.configs.first();
    OJson config;
    try {
        const BuildOptions options = BuildOptions::fromSettings(m_settings());
        const auto profile = ConfigParser::parse(entry.uri);
        if (!profile) {
            update({.status = VpnState::error, .error = QStringLiteral("invalidConfig")});
            m_wantConnected = false;
            co_return false;
        }
        config = SingBoxBuilder::build(options, *profile);
    } catch (...) {
        update({.status = VpnState::error, .error = friendly(std::current_exception())});
        m_wantConnected = false;
        co_return false;
    }
    // A fresh record instead of a change: counters, error and internet result of the previous
    // session are dropped together.
    VpnRuntime next;
    next.status = VpnState::connecting;
    next.activeRemark = target.label;
    next.activeUri = entry.uri;
    next.reconnecting = m_attempts > 0;
    setRuntime(next);
    // Set before the wait, because an error event that arrives while the core is starting is
    // retried only when this is true.
    m_wantConnected = true;
    QPointer<VpnController> self(this);
    std::exception_ptr failure;
    try {
        co_await m_core->start(dumpJson(config), target.ownConfig, target.sessionLimitMinutes);
    } catch (...) {
        // Kept for later, so that both outcomes pass the check of self before a member is touched.
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        update({.status = VpnState::error, .error = friendly(failure), .reconnecting = false});
        m_wantConnected = false;
        co_return false;
    }
    co_return true;
}

void VpnController::onStatus(const VpnStatus &event)
{
    // Taken before it is overwritten: the cases below depend on the transition, not on the new
    // state alone.
    const VpnState prev = m_lastCoreState;
    m_lastCoreState = event.state;
    update({.status = event.state,
            .stats = event.stats,
            .error = event.message,
            .clearError = !event.message && event.state != VpnState::error,
            .clearInternet = event.state == VpnState::connecting || event.state == VpnState::disconnected});
    switch (event.state) {
    case VpnState::connected:
        m_attempts = 0;
        cancelReconnect();
        // Only the transition starts a check; a further connected event just brings new counters
        // and must not restart it.
        if (prev != VpnState::connected)
            verifyInternet();
        break;
    case VpnState::disconnected:
    case VpnState::error:
        if (prev == VpnState::connected) {
            // The tunnel dropped.
            if (m_wantConnected && !m_userStopped)
                scheduleReconnect();
        } else if (event.state == VpnState::error && prev == VpnState::connecting && m_attempts > 0 &&
                   m_wantConnected && !m_userStopped) {
            // A start made by an automatic reconnect failed before connecting: go on with the
            // next delay, so the whole table is used before giving up. A user's start (no
            // attempts counted) is not retried.
            scheduleReconnect();
        }
        break;
    default:
        break;
    }
}

void VpnController::scheduleReconnect()
{
    // An existing timer means a reconnect is already pending, and a second one would use up a
    // delay for the same drop.
    if (m_userStopped || !m_wantConnected || !m_target || m_reconnectTimer)
        return;
    // m_attempts is the index of the next delay. With the default 2, 5, 10 and 20 s, the first
    // drop waits 2 s and leaves it at 1, a failed retry then waits 5 s, and after the fourth
    // failure it is 4 and the controller gives up. Reaching connected sets it back to 0.
    if (m_attempts < m_options.reconnectDelays.size()) {
        const auto delay = m_options.reconnectDelays[m_attempts];
        ++m_attempts;
        update({.reconnecting = true});
        m_reconnectTimer = new QTimer(this);
        m_reconnectTimer->setSingleShot(true);
        QObject::connect(m_reconnectTimer, &QTimer::timeout, this, [this] {
            // Deleted later because this runs inside the timer's own signal. The pointer is
            // cleared first, so that a failure of the new start can schedule the next delay.
            m_reconnectTimer->deleteLater();
            m_reconnectTimer = nullptr;
            if (m_userStopped || !m_wantConnected)
                return;
            start();
        });
        m_reconnectTimer->start(delay);
        return;
    }
    update({.status = VpnState::error, .error = QStringLiteral("connectFailed"), .reconnecting = false});
    m_wantConnected = false;
}

void VpnController::cancelReconnect()
{
    if (m_reconnectTimer) {
        m_reconnectTimer->stop();
        m_reconnectTimer->deleteLater();
        m_reconnectTimer = nullptr;
    }
}

QCoro::Task<> VpnController::disconnect()
{
    // Both flags are set before the core is asked to stop, so the disconnected event that follows
    // is not taken for a drop.
    m_userStopped = true;
    m_wantConnected = false;
    cancelReconnect();
    update({.status = VpnState::disconnecting, .reconnecting = false});
    QPointer<VpnController> self(this);
    QPointer<VpnCore> core = m_core;
    try {
        if (core)
            co_await core->stop();
    } catch (...) {
    }
    // A core that was down already (a drop with a reconnect pending, a start that never got to
    // the core) reports nothing: the runtime is brought to disconnected here instead of being
    // left at disconnecting.
    if (self && core && m_runtime.status == VpnState::disconnecting && m_lastCoreState == VpnState::disconnected &&
        core->query() == VpnState::disconnected)
        update({.status = VpnState::disconnected, .stats = VpnStats{}});
}

QCoro::Task<> VpnController::waitUntilDisconnected()
{
    QPointer<VpnController> self(this);
    // With the defaults this is at most 30 waits of 150 ms, 4.5 s in all. Running out is not
    // reported: the caller goes on either way.
    for (int check = 0; check < m_options.switchChecks; ++check) {
        if (m_runtime.status == VpnState::disconnected)
            co_return;
        co_await QCoro::sleepFor(m_options.switchCheckInterval);
        if (!self)
            co_return;
    }
}

QCoro::Task<> VpnController::switchTo(ConfigEntry entry)
{
    QPointer<VpnController> self(this);
    if (isUp(m_runtime.status)) {
        co_await disconnect();
        if (!self)
            co_return;
        co_await waitUntilDisconnected();
        if (!self)
            co_return;
    }
    co_await connect(std::move(entry), true);
}

void VpnController::relabelActive(QString remark, QString uri)
{
    if (!m_runtime.activeUri)
        return;
    // Only the labels change; the running tunnel is not restarted. The target is replaced below as
    // well, so that a later reconnect uses the new URI and does not bring the old label back.
    update({.activeRemark = remark, .activeUri = uri});
    if (m_target && m_target->configs.size() == 1)
        m_target = Target{{ConfigEntry(remark, uri)}, remark, m_target->ownConfig, m_target->sessionLimitMinutes};
}

QCoro::Task<> VpnController::verifyInternet()
{
    // A newer check raises the number, which makes this one stale at its next test, so only the
    // latest check can write a result.
    const int seq = ++m_verifySeq;
    QPointer<VpnController> self(this);
    // self is tested first, since the other two conditions read members.
    const auto stale = [&] { return !self || m_verifySeq != seq || m_runtime.status != VpnState::connected; };
    co_await QCoro::sleepFor(m_options.verifyDelay);
    if (stale())
        co_return;
    bool ok = co_await probe204();
    if (stale())
        co_return;
    // One failed probe is not enough for a negative result: a second follows after a pause, and
    // internetOk stays unset until then.
    if (!ok) {
        co_await QCoro::sleepFor(m_options.verifyRetryDelay);
        if (stale())
            co_return;
        ok = co_await probe204();
        if (stale())
            co_return;
    }
    update({.internetOk = ok});
}

QCoro::Task<bool> VpnController::probe204()
{
    // The options are copied before the wait and no member is used after it, so this coroutine can
    // finish even when the controller is gone.
    const QUrl url = m_options.probeUrl;
    const int timeout = int(m_options.probeTimeout.count());
    // A manager of its own gives each probe a new connection, not one kept open from before the
    // tunnel. It is declared before the reply, which is therefore destroyed first.
    QNetworkAccessManager http;
    QNetworkRequest request(url);
    // Redirects are not followed: a 302 from a login page stays a 302 and counts as no internet.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeout);
    std::unique_ptr<QNetworkReply> reply(http.get(request));
    co_await reply.get();
    reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    co_return reply->error() == QNetworkReply::NoError && (status == 204 || status == 200);
}

QString VpnController::friendly(std::exception_ptr failure)
{
    const QString fallback = QStringLiteral("connectFailed");
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformFailure &f) {
        // PlatformFailure has to be caught before std::exception, its base, whose what() would
        // give code and message joined. The message is preferred, then the code, unless that is
        // just "error" in any letter case.
        if (const QString m = f.message.trimmed(); !m.isEmpty())
            return m;
        if (const QString c = f.code.trimmed(); !c.isEmpty() && c.toLower() != QLatin1String("error"))
            return c;
        return fallback;
    } catch (const std::exception &e) {
        static const QRegularExpression prefix(QStringLiteral("^Exception:\\s*"));
        // "Exception: no route" becomes "no route"; a text with nothing after the prefix falls
        // back to "connectFailed".
        const QString text = QString::fromUtf8(e.what()).remove(prefix).trimmed();
        return text.isEmpty() ? fallback : text;
    } catch (...) {
        return fallback;
    }
}

} // namespace zelvo
