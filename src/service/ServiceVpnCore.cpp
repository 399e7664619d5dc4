/*
 * Runs a VPN tunnel for the app, either through the separate tunnel service or locally.
 * ServiceVpnCore::open() connects and exchanges hellos, start() sends the configuration, and the
 * service's frames pass from onReadyRead() to onFrame(), which turns those about its own tunnel
 * into status events. The waits in open() and stop() poll state that the socket handlers set, and
 * m_seq tells a resumed call whether a newer one has taken over. AutoVpnCore picks the service or
 * DesktopVpnCore when it starts from a tunnel that is down, and passes on the status of the chosen
 * core alone.
 */
#include "service/ServiceVpnCore.h"

#include "tunnel/DesktopVpnCore.h"
#include "util/JsonRead.h"
#include "util/Log.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QCoro/QCoroTimer>

namespace zelvo {

using namespace std::chrono_literals;

namespace {

constexpr auto kWaitStep = 10ms; // between checks while waiting for the service

bool tunnelUp(VpnState s)
{
    return s == VpnState::connecting || s == VpnState::connected || s == VpnState::disconnecting;
}

// The error keys of the tunnel that the app words itself; anything else the service says is
// shown as it stands.
bool isTunnelKey(const QString &key)
{
    return key == QLatin1String("errSingboxNotFound") || key == QLatin1String("errCoreLaunchFailed") ||
           key == QLatin1String("errNeedsAdmin") || key == QLatin1String("errCouldNotConnect");
}

} // namespace

ServiceVpnCore::ServiceVpnCore(QObject *parent)
    : ServiceVpnCore(Options{}, parent)
{
}

ServiceVpnCore::ServiceVpnCore(Options options, QObject *parent)
    : VpnCore(parent)
    , m_options(std::move(options))
{
}

ServiceVpnCore::~ServiceVpnCore()
{
    // Closing the connection is what stops a tunnel this core started.
    closeConnection();
}

// m_state changes at once, while the signal waits for the event loop. A listener that calls
// start() or stop(), or deletes the core, therefore does not do so in the middle of the method
// that reports. Events still queued when the core is destroyed are discarded with it.
void ServiceVpnCore::emitStatus(VpnState state, std::optional<QString> message, VpnStats stats)
{
    m_state = state;
    const VpnStatus event{state, stats, std::move(message)};
    QMetaObject::invokeMethod(this, [this, event] { Q_EMIT status(event); }, Qt::QueuedConnection);
}

bool ServiceVpnCore::isOpen() const
{
    return m_socket && m_ready && m_socket->state() == QLocalSocket::ConnectedState;
}

// m_socket is cleared and the handlers are cut off before abort(), which would otherwise report
// this deliberate close to onConnectionLost(). The socket is deleted later because this can run
// inside one of its own signals. The fresh reader keeps half a frame of the old connection out of
// the next one.
void ServiceVpnCore::closeConnection()
{
    if (QLocalSocket *socket = m_socket) {
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_reader = {};
    m_ready = false;
    m_started = false;
}

QCoro::Task<bool> ServiceVpnCore::open()
{
    if (isOpen())
        co_return true;
    // Clears away a connection that is not ready. An earlier open() still waiting on it sees
    // m_socket change and returns false.
    closeConnection();
    auto *socket = new QLocalSocket(this);
    m_socket = socket;
    connect(socket, &QLocalSocket::readyRead, this, &ServiceVpnCore::onReadyRead);
    connect(socket, &QLocalSocket::disconnected, this,
            [this] { onConnectionLost(QStringLiteral("the tunnel service closed the connection")); });
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
        if (socket == m_socket && m_ready)
            onConnectionLost(socket->errorString());
    });
    // The hello goes once connected (a local connect mostly completes at once).
    connect(socket, &QLocalSocket::connected, this,
            [socket] { socket->write(service::encodeFrame(service::helloRequest())); });
    socket->connectToServer(m_options.socketPath);

    // The core or the socket may be deleted while the coroutine sleeps: `self` is tested before a
    // member is read again, and `guard` comes before socket->state() in the loop condition.
    QPointer<ServiceVpnCore> self(this);
    QPointer<QLocalSocket> guard(socket);
    QElapsedTimer clock;
    clock.start();
    while (guard && guard == m_socket && !m_ready && socket->state() != QLocalSocket::UnconnectedState &&
           clock.elapsed() < m_options.answerLimit.count()) {
        co_await QCoro::sleepFor(kWaitStep);
        if (!self)
            co_return false;
    }
    if (guard && guard == m_socket && m_ready)
        co_return true;
    if (guard == m_socket)
        closeConnection();
    co_return false;
}

void ServiceVpnCore::onReadyRead()
{
    QLocalSocket *socket = m_socket;
    if (!socket)
        return;
    m_reader.append(socket->readAll());
    // A frame can make onFrame() close the connection, which also resets m_reader, so the socket
    // is compared before each further frame.
    while (socket == m_socket) {
        auto frame = m_reader.next();
        if (!frame)
            return;
        if (!frame->object) {
            logLine(QStringLiteral("[tunnel] the tunnel service sent an unreadable message: ") + frame->error);
            onConnectionLost(QStringLiteral("unreadable message"));
            return;
        }
        onFrame(*frame->object);
    }
}

void ServiceVpnCore::onFrame(const OJson &frame)
{
    QString why;
    const auto reply = service::parseReply(frame, &why);
    if (!reply) {
        logLine(QStringLiteral("[tunnel] the tunnel service sent a message this app does not know: ") + why);
        return;
    }
    switch (reply->type) {
    case service::Reply::Type::hello:
        // The close leaves m_ready false, so the waiting open() returns false and AutoVpnCore
        // falls back to the local engine.
        if (reply->version != service::kProtocolVersion) {
            logLine(QStringLiteral("[tunnel] the tunnel service speaks version %1 of its protocol, not %2")
                        .arg(reply->version)
                        .arg(service::kProtocolVersion));
            closeConnection();
            return;
        }
        m_ready = true;
        return;
    case service::Reply::Type::status: {
        // Frames about a tunnel of another user, or before this connection started one, are not ours.
        if (!m_started || !reply->owner)
            return;
        const VpnState state = reply->status.state;
        // Noted before the checks below, because stop() waits for this flag while m_stopping holds
        // back the events themselves.
        if (state == VpnState::disconnected || state == VpnState::error)
            m_serviceDown = true;
        else if (state == VpnState::connecting)
            m_serviceDown = false;
        if (m_stopping) {
            // The stop reports its own end; the service's steps on the way are not repeated.
            return;
        }
        // If a switch is reported as disconnecting, disconnected, connecting, the first two belong
        // to the old tunnel and are held back; the third clears the flag and goes on to the checks
        // below. An error is not held back.
        if (m_awaitingStart) {
            // Until the service takes up the start, a tunnel going down is the one it replaces.
            if (state == VpnState::disconnected || state == VpnState::disconnecting)
                return;
            m_awaitingStart = false;
        }
        // A repeated state without news (the service's reply to a status request) is dropped;
        // connected carries fresh counters each time.
        if (state == m_state && state != VpnState::connected && reply->status.message == std::nullopt)
            return;
        emitStatus(state, reply->status.message, state == VpnState::connected ? reply->status.stats : VpnStats{});
        return;
    }
    case service::Reply::Type::error: {
        m_lastServiceError = reply->message;
        logLine(QStringLiteral("[tunnel] the tunnel service refused: %1").arg(reply->error));
        if (m_stopping) {
            m_serviceDown = true; // a stop refused: nothing of this connection's runs
            return;
        }
        if (!(m_state == VpnState::connecting || m_state == VpnState::connected))
            return;
        m_serviceDown = true;
        m_awaitingStart = false;
        // The tunnel's own keys and errTunnelInUse stay keys, and errNotOwner becomes
        // errTunnelInUse. For other keys the service's words replace the key: errConfigRefused
        // with "no outbounds " is passed on as "no outbounds", while with blank words the key
        // remains.
        QString message = reply->error;
        if (reply->error == QLatin1String(service::kErrNotOwner))
            message = QString::fromLatin1(service::kErrTunnelInUse);
        else if (reply->error != QLatin1String(service::kErrTunnelInUse) && !isTunnelKey(reply->error) &&
                 !reply->message.trimmed().isEmpty())
            message = reply->message.trimmed(); // which member of the configuration, and why
        emitStatus(VpnState::error, message);
        return;
    }
    }
}

// One loss can arrive both as an error and as a disconnect; the first closes the connection and
// the second finds m_socket null. A loss before the hello shows in the result of open(), and one
// during a stop is left to stop() to report.
void ServiceVpnCore::onConnectionLost(const QString &why)
{
    if (!m_socket)
        return;
    const bool wasReady = m_ready;
    closeConnection();
    m_serviceDown = true;
    if (!wasReady || m_stopping)
        return;
    logLine(QStringLiteral("[tunnel] lost the tunnel service: ") + why);
    // Without its connection the service has stopped the engine: a running tunnel dropped, a
    // start under way failed.
    if (m_state == VpnState::connected)
        emitStatus(VpnState::disconnected);
    else if (m_state == VpnState::connecting)
        emitStatus(VpnState::error, QStringLiteral("errCoreLaunchFailed"));
}

// The newest start() or stop() wins: each raises m_seq, and one that resumes with an older number
// gives up without an event. The configuration is checked before the service is contacted; the
// last two arguments are not used here.
QCoro::Task<> ServiceVpnCore::start(QString configJson, bool, int)
{
    const quint64 seq = ++m_seq;
    m_stopping = false;
    emitStatus(VpnState::connecting);
    const JsonRead read = readJsonText(configJson);
    if (!read.value || !read.value->is_object()) {
        emitStatus(VpnState::error, QStringLiteral("invalidConfig"));
        co_return;
    }
    if (DesktopVpnCore::hasXhttpTransport(*read.value)) {
        emitStatus(VpnState::error, QStringLiteral("xhttpUnsupported"));
        co_return;
    }
    QPointer<ServiceVpnCore> self(this);
    const bool answered = co_await open();
    if (!self || seq != m_seq)
        co_return;
    if (!answered) {
        logLine(QStringLiteral("[tunnel] the tunnel service at %1 does not answer").arg(m_options.socketPath));
        emitStatus(VpnState::error, QStringLiteral("errCoreLaunchFailed"));
        co_return;
    }
    m_lastServiceError.clear();
    m_serviceDown = false;
    // Set after open(), whose closeConnection() would clear it again. From here on, status frames
    // marked as the owner's count as this core's.
    m_started = true;
    m_awaitingStart = true;
    m_socket->write(service::encodeFrame(service::startRequest(*read.value)));
}

// After an error, or with a stop already under way, no request is sent: the connection is closed
// and disconnected is reported without a wait. A second stop() thus ends the wait of the first,
// which then sees the newer m_seq and returns.
QCoro::Task<> ServiceVpnCore::stop()
{
    if (m_state == VpnState::disconnected)
        co_return;
    const quint64 seq = ++m_seq;
    const bool running = m_state == VpnState::connecting || m_state == VpnState::connected;
    m_stopping = true;
    emitStatus(VpnState::disconnecting);
    if (running && isOpen() && m_started) {
        // A value left from before would end the wait ahead of the service's answer.
        m_serviceDown = false;
        m_socket->write(service::encodeFrame(service::stopRequest()));
        QPointer<ServiceVpnCore> self(this);
        QElapsedTimer clock;
        clock.start();
        // Ends when the service reports the tunnel down, refuses the stop or drops the connection,
        // and otherwise once stopBound has passed.
        while (isOpen() && !m_serviceDown && clock.elapsed() < m_options.stopBound.count()) {
            co_await QCoro::sleepFor(kWaitStep);
            if (!self)
                co_return;
        }
        if (seq != m_seq)
            co_return; // a start began meanwhile
    }
    // The connection goes with the tunnel: at the service, that also stops an engine whose
    // stop did not come through.
    closeConnection();
    m_stopping = false;
    emitStatus(VpnState::disconnected);
}

// ---------------------------------------------------------------------------------------------

AutoVpnCore::AutoVpnCore(QObject *parent)
    : AutoVpnCore(ServiceVpnCore::Options{}, parent)
{
}

AutoVpnCore::AutoVpnCore(ServiceVpnCore::Options serviceOptions, QObject *parent)
    : VpnCore(parent)
    , m_service(std::make_unique<ServiceVpnCore>(std::move(serviceOptions)))
{
    connect(m_service.get(), &VpnCore::status, this, [this](const VpnStatus &event) {
        if (m_active == m_service.get())
            Q_EMIT status(event);
    });
}

AutoVpnCore::~AutoVpnCore() = default;

DesktopVpnCore *AutoVpnCore::local()
{
    if (!m_local) {
        m_local = std::make_unique<DesktopVpnCore>();
        connect(m_local.get(), &VpnCore::status, this, [this](const VpnStatus &event) {
            if (m_active == m_local.get())
                Q_EMIT status(event);
        });
    }
    return m_local.get();
}

VpnState AutoVpnCore::query() const { return m_active ? m_active->query() : VpnState::disconnected; }

void AutoVpnCore::use(VpnCore *core)
{
    m_active = core;
    const bool viaService = core == m_service.get();
    m_via = viaService ? QStringLiteral("service") : QStringLiteral("local");
    if (viaService)
        logLine(QStringLiteral("[tunnel] using the tunnel service at ") + m_service->socketPath());
    else
        logLine(QStringLiteral("[tunnel] no tunnel service answers at %1; running the engine locally")
                    .arg(m_service->socketPath()));
}

QCoro::Task<> AutoVpnCore::start(QString configJson, bool ownConfig, int sessionLimitMinutes)
{
    const quint64 seq = ++m_seq;
    // A tunnel under way is switched on the path it runs on.
    if (!m_active || !tunnelUp(m_active->query())) {
        QPointer<AutoVpnCore> self(this);
        // The path is chosen again at each start from rest, so a service that appears later is
        // picked up then. The connection opened here stays open, and ServiceVpnCore::start() finds
        // it ready.
        const bool viaService = co_await m_service->open();
        // A stop or a newer start while the service was asked: this start is dropped.
        if (!self || seq != m_seq)
            co_return;
        use(viaService ? static_cast<VpnCore *>(m_service.get()) : local());
    }
    co_await m_active->start(std::move(configJson), ownConfig, sessionLimitMinutes);
}

QCoro::Task<> AutoVpnCore::stop()
{
    // Raised even without an active core, so that a start still waiting for the service is
    // dropped.
    ++m_seq;
    if (m_active)
        co_await m_active->stop();
}

} // namespace zelvo
