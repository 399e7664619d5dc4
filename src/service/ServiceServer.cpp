/*
 * Accepts local clients on a Unix socket, takes each one's user id from the socket's peer
 * credentials and lets them drive one shared engine. Received bytes go through the client's
 * FrameReader and parseRequest() to onFrame(), which calls the engine; the engine's signals come
 * back through broadcastState() and sendStats() as status frames. A start records the user id and
 * the connection: the id decides who may switch, stop or see details, and losing that connection
 * stops the tunnel. A closed client is deleted through deleteLater(), so pointers to it stay
 * usable until control returns to the event loop.
 */
#include "service/ServiceServer.h"

#include "service/EngineSupervisor.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::service {

namespace {

constexpr qint64 kMaxUnsent = 1024 * 1024; // a client that reads nothing is dropped past this
constexpr int kCloseGraceMs = 1000;        // for the last words to a client being dropped

} // namespace

// One client: its socket, its peer's user id, the frames it sends.
class ClientConnection : public QObject
{
public:
    ClientConnection(QLocalSocket *socket, uid_t uid, pid_t pid, QObject *parent)
        : QObject(parent)
        , socket(socket)
        , uid(uid)
        , pid(pid)
    {
        // Accepted sockets start out as children of the QLocalServer; without the new parent,
        // deleting the server in close() would delete them under their clients.
        socket->setParent(this);
        idle.setSingleShot(true);
        idle.setInterval(kIdleTimeoutMs);
    }

    // The client may be dropped inside this call, so a caller that goes on handling its input has
    // to check `closing` afterwards.
    void send(const OJson &message)
    {
        if (closing)
            return;
        socket->write(encodeFrame(message));
        if (socket->bytesToWrite() > kMaxUnsent) {
            qInfo().noquote() << QStringLiteral("[service] client uid %1 reads nothing; dropped").arg(uid);
            drop();
        }
    }

    // Says why, then closes.
    void refuse(const QString &key, const QString &words)
    {
        send(errorReply(key, words));
        drop();
    }

    void drop()
    {
        if (closing)
            return;
        // Set before disconnecting: with nothing left to write, disconnectFromServer() can emit
        // disconnected at once and lead into onClosed() while this method still runs.
        closing = true;
        idle.stop();
        // Unsent bytes, such as the error frame from refuse(), are still written while the socket
        // closes. A peer that does not take them is cut off by the timer below, which lapses if
        // the socket is deleted first.
        socket->disconnectFromServer();
        if (socket->state() != QLocalSocket::UnconnectedState)
            QTimer::singleShot(kCloseGraceMs, socket, [s = socket] { s->abort(); });
    }

    QLocalSocket *socket;
    uid_t uid;
    pid_t pid;
    FrameReader reader;
    QTimer idle;
    bool closing = false;
};

ServiceServer::ServiceServer(EngineSupervisor *engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
    connect(m_engine, &EngineSupervisor::stateChanged, this, &ServiceServer::broadcastState);
    connect(m_engine, &EngineSupervisor::statsChanged, this, &ServiceServer::sendStats);
}

ServiceServer::~ServiceServer() { close(); }

bool ServiceServer::listen(const QString &path, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString dir = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(dir)) {
        if (!QDir().mkpath(dir) || ::chmod(QFile::encodeName(dir).constData(), 0755) != 0)
            return fail(QStringLiteral("cannot make the folder %1").arg(dir));
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat() looks at the name itself: a symbolic link, even one to a socket, fails the S_ISSOCK
    // test and is left alone.
    if (::lstat(name.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(QStringLiteral("%1 exists and is not a socket; not replacing it").arg(path));
        QLocalSocket probe;
        // A socket file left by a dead service refuses the connection. Unlinking without this test
        // could take the name away from a running service, which new clients would then no longer
        // reach.
        probe.connectToServer(path);
        if (probe.waitForConnected(1000))
            return fail(QStringLiteral("another service answers at %1").arg(path));
        if (::unlink(name.constData()) != 0)
            return fail(QStringLiteral("cannot remove the stale socket %1").arg(path));
    }
    m_server = new QLocalServer(this);
    m_server->setMaxPendingConnections(kMaxConnections);
    if (!m_server->listen(path)) {
        const QString why = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return fail(QStringLiteral("cannot listen at %1: %2").arg(path, why));
    }
    // Any local user may connect; what each may do is decided by its user id.
    if (::chmod(name.constData(), 0666) != 0) {
        close();
        return fail(QStringLiteral("cannot open %1 to local users").arg(path));
    }
    m_path = path;
    connect(m_server, &QLocalServer::newConnection, this, &ServiceServer::onNewConnection);
    qInfo().noquote() << "[service] listening at" << path;
    return true;
}

void ServiceServer::close()
{
    if (!m_server)
        return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
}

void ServiceServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (m_clients.size() >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        struct ucred cred {};
        socklen_t length = sizeof cred;
        if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 ||
            length != sizeof cred) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *client = new ClientConnection(socket, cred.uid, cred.pid, this);
        m_clients.append(client);
        connect(&client->idle, &QTimer::timeout, client, [this, client] {
            qInfo().noquote() << QStringLiteral("[service] client uid %1 sent no complete message in time; dropped").arg(client->uid);
            client->refuse(QString::fromLatin1(kErrBadRequest), QStringLiteral("no complete message within %1 seconds").arg(kIdleTimeoutMs / 1000));
        });
        connect(socket, &QLocalSocket::readyRead, client, [this, client] {
            // Input that arrives during the grace time is read and thrown away, so no request of a
            // dropped client is carried out.
            if (client->closing) {
                client->socket->readAll();
                return;
            }
            client->reader.append(client->socket->readAll());
            while (auto frame = client->reader.next()) {
                if (!frame->object) {
                    qInfo().noquote() << QStringLiteral("[service] client uid %1 sent a bad message; dropped").arg(client->uid);
                    client->refuse(QString::fromLatin1(kErrBadRequest), frame->error);
                    return;
                }
                QString why;
                const auto request = parseRequest(*frame->object, &why);
                if (!request) {
                    client->refuse(QString::fromLatin1(kErrBadRequest), why);
                    return;
                }
                onFrame(client, *request);
                if (client->closing)
                    return;
            }
            // Time runs while a message is begun and not ended, none while the client waits.
            if (client->reader.midFrame()) {
                // A timer already running is not restarted, so bytes that trickle in gain no time:
                // a message begun at 0 s with more bytes at 3 s still ends the connection at 5 s
                // if it is not complete by then.
                if (!client->idle.isActive())
                    client->idle.start();
            } else {
                client->idle.stop();
            }
        });
        connect(socket, &QLocalSocket::disconnected, client, [this, client] { onClosed(client); });
        client->idle.start();
        // It may have gone between being accepted and being looked at.
        if (socket->state() != QLocalSocket::ConnectedState)
            QTimer::singleShot(0, client, [this, client] { onClosed(client); });
    }
}

// Goes by user id, not by connection: a second connection of uid 1000 is as much the owner as the
// one that started the tunnel. While m_ownerUid is empty, nobody is.
bool ServiceServer::isOwner(const ClientConnection *client) const
{
    return m_ownerUid && *m_ownerUid == client->uid;
}

void ServiceServer::onFrame(ClientConnection *client, const Request &request)
{
    switch (request.type) {
    case Request::Type::hello:
        client->send(helloReply());
        return;
    case Request::Type::status:
        sendStatus(client);
        return;
    case Request::Type::start: {
        const VpnState state = m_engine->state();
        const bool running = state == VpnState::connecting || state == VpnState::connected || state == VpnState::disconnecting;
        // If uid 1000 runs the tunnel, a start by uid 1001 is refused, while one by uid 1000 or
        // root goes on as a switch and makes the caller the owner.
        if (running && m_ownerUid && client->uid != *m_ownerUid && client->uid != 0) {
            qInfo().noquote() << QStringLiteral("[service] start by uid %1 refused: the tunnel of uid %2 runs").arg(client->uid).arg(*m_ownerUid);
            client->send(errorReply(QString::fromLatin1(kErrTunnelInUse), QStringLiteral("The tunnel is in use by another user")));
            return;
        }
        // Set before the start: its first status frame already goes to the new owner.
        const auto previousUid = m_ownerUid;
        const QPointer<ClientConnection> previousClient = m_ownerClient;
        m_ownerUid = client->uid;
        m_ownerClient = client;
        if (auto refused = m_engine->start(request.config)) {
            // A refused configuration undoes the change of owner: the former one is restored when
            // a tunnel was running, otherwise there is none.
            m_ownerUid = running ? previousUid : std::nullopt;
            m_ownerClient = running ? previousClient : nullptr;
            qInfo().noquote() << QStringLiteral("[service] configuration of uid %1 refused").arg(client->uid);
            client->send(errorReply(QString::fromLatin1(kErrConfigRefused), *refused));
            return;
        }
        qInfo().noquote() << QStringLiteral("[service] %1 by uid %2 (pid %3)")
                                 .arg(running ? QStringLiteral("switch") : QStringLiteral("start"))
                                 .arg(client->uid)
                                 .arg(client->pid);
        return;
    }
    case Request::Type::stop: {
        const VpnState state = m_engine->state();
        // broadcastState() clears the owner when the engine fails, so there is nobody to check
        // against and any client may do this.
        if (state == VpnState::error) {
            m_engine->stop(); // the failure is acknowledged: disconnected
            return;
        }
        if (state == VpnState::disconnected || !m_ownerUid) {
            sendStatus(client);
            return;
        }
        if (client->uid != *m_ownerUid && client->uid != 0) {
            client->send(errorReply(QString::fromLatin1(kErrNotOwner), QStringLiteral("Only the user who started the tunnel can stop it")));
            return;
        }
        qInfo().noquote() << QStringLiteral("[service] stop by uid %1").arg(client->uid);
        m_engine->stop();
        if (m_engine->state() == state)
            sendStatus(client); // nothing to stop: say how things stand
        return;
    }
    }
}

// Reached from the socket's disconnected signal and, for a client already gone, from a zero timer;
// removeOne() lets only the first call through. The client leaves m_clients before the engine is
// stopped, so the resulting broadcast no longer writes to it. It is deleted later because its own
// signal may be on the stack.
void ServiceServer::onClosed(ClientConnection *client)
{
    if (!m_clients.removeOne(client))
        return;
    client->idle.stop();
    client->deleteLater();
    if (client == m_ownerClient) {
        m_ownerClient = nullptr;
        const VpnState state = m_engine->state();
        // Only the starting connection gets here: another one of the same user can close without
        // effect on the tunnel. A tunnel already disconnecting needs no second stop.
        if (state == VpnState::connecting || state == VpnState::connected) {
            qInfo().noquote() << QStringLiteral("[service] the client of uid %1 that started the tunnel is gone; stopping it").arg(client->uid);
            m_engine->stop();
        }
    }
}

void ServiceServer::sendStatus(ClientConnection *client)
{
    // The owner and root see what the tunnel does; everyone else only whether it runs.
    const bool owner = isOwner(client);
    // For a tunnel of uid 1000, that user hears owner true with message and stats, root hears
    // owner false with the same details, and uid 1001 gets the bare state.
    const bool entitled = owner || client->uid == 0;
    const VpnState state = m_engine->state();
    client->send(statusReply(state, entitled ? m_engine->message() : std::nullopt, owner,
                             entitled ? std::optional<VpnStats>(m_engine->stats()) : std::nullopt));
}

void ServiceServer::broadcastState()
{
    // A copy, because sending can drop a client and onClosed() then changes m_clients during the
    // loop.
    const auto clients = m_clients;
    for (ClientConnection *client : clients)
        sendStatus(client);
    const VpnState state = m_engine->state();
    // Cleared after the sending, so the last frame still says owner true; ServiceVpnCore ignores
    // frames that do not, and would otherwise miss the end of its tunnel.
    if (state == VpnState::disconnected || state == VpnState::error) {
        m_ownerUid.reset();
        m_ownerClient = nullptr;
    }
}

void ServiceServer::sendStats()
{
    const auto clients = m_clients;
    for (ClientConnection *client : clients) {
        if (isOwner(client) || client->uid == 0)
            sendStatus(client);
    }
}

} // namespace zelvo::service
