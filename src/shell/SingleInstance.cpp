#include "shell/SingleInstance.h"

#include "util/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>
#include <algorithm>

namespace zelvo {

namespace {

constexpr char kAck = '\x01';
constexpr qint64 kHeaderBytes = 4;

QString lockPathFor(const QString &name)
{
    if (name.contains(QLatin1Char('/')))
        return name + QStringLiteral(".lock");
    return QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral(".lock");
}

} // namespace

struct SingleInstance::Pending {
    quint64 order = 0; // when the connection was taken
    QByteArray body;
    qint64 expected = -1; // the announced length, once the header has arrived
};

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : SingleInstance(std::move(serverName), Options{}, parent)
{
}

SingleInstance::SingleInstance(QString serverName, Options options, QObject *parent)
    : QObject(parent)
    , m_name(std::move(serverName))
    , m_options(options)
{
}

SingleInstance::~SingleInstance()
{
    qDeleteAll(m_pending);
}

QString SingleInstance::defaultServerName()
{
#ifdef Q_OS_WIN
    // A pipe per user; the server lets only this user open it.
    QString user = qEnvironmentVariable("USERNAME");
    user.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return QStringLiteral("zelvonet-") + (user.isEmpty() ? QStringLiteral("user") : user);
#else
    // The runtime directory belongs to the user alone (mode 0700), so nobody else can reach the
    // socket, nor put one of their own in its place.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return {};
    return dir + QStringLiteral("/zelvonet.sock");
#endif
}

SingleInstance::Role SingleInstance::start(const QString &message)
{
    if (m_name.isEmpty()) {
        logLine(QStringLiteral("[shell] no private place for the instance socket; running without one"));
        return Role::alone;
    }
    // Two starts at once take turns, so neither replaces the socket the other just made: with
    // access options, Qt puts a new socket in place of an existing file rather than failing.
    QLockFile lock(lockPathFor(m_name));
    lock.setStaleLockTime(2 * m_options.clientTimeoutMs + 1000);
    const bool locked = lock.tryLock(2 * m_options.clientTimeoutMs + 1000);

    const auto answer = [](Delivery d) { return d == Delivery::delivered ? Role::handedOver : Role::unanswered; };
    Delivery delivery = send(message);
    if (delivery != Delivery::noInstance)
        return answer(delivery);
    if (listen())
        return Role::primary;
    // The name is taken (where listening does not replace it): an instance that started
    // meanwhile, or a socket left by one that crashed.
    delivery = send(message);
    if (delivery != Delivery::noInstance)
        return answer(delivery);
    if (locked)
        QLocalServer::removeServer(m_name);
    if (listen())
        return Role::primary;
    logLine(QStringLiteral("[shell] the instance socket could not be set up; running without one"));
    return Role::alone;
}

SingleInstance::Delivery SingleInstance::send(const QString &message) const
{
    QByteArray payload = message.toUtf8();
    if (payload.size() > kMaxMessageBytes) {
        logLine(QStringLiteral("[shell] link over 1 MiB not handed over"));
        payload.clear();
    }
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(m_options.clientTimeoutMs))
        return Delivery::noInstance;

    const QDeadlineTimer deadline(m_options.clientTimeoutMs);
    QByteArray header(kHeaderBytes, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), header.data());
    socket.write(header);
    socket.write(payload);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return Delivery::unanswered;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return Delivery::unanswered;
    }
    return socket.read(1) == QByteArray(1, kAck) ? Delivery::delivered : Delivery::unanswered;
}

bool SingleInstance::listen()
{
    if (m_server && m_server->isListening())
        return true;
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name)) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

bool SingleInstance::isListening() const { return m_server && m_server->isListening(); }

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The newcomer is taken and the oldest unfinished connection makes room: a message is
        // sent at once after connecting, so only connections held open idly are ever closed.
        if (m_pending.size() >= std::max(1, m_options.maxConnections) && dropOldest(nullptr))
            logClosed(1);
        auto *pending = new Pending;
        pending->order = ++m_accepted;
        m_pending.insert(socket, pending);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        // A client that never finishes its message is cut off.
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, socket] {
            if (!m_pending.contains(socket))
                return;
            logLine(QStringLiteral("[shell] instance message not completed in time; connection closed"));
            drop(socket);
        });
        timer->start(m_options.connectionTimeoutMs);
        onReadyRead(socket); // bytes may have arrived with the connection
    }
}

void SingleInstance::onReadyRead(QLocalSocket *socket)
{
    Pending *p = m_pending.value(socket);
    if (!p)
        return;
    if (p->expected < 0) {
        if (socket->bytesAvailable() < kHeaderBytes)
            return;
        const QByteArray header = socket->read(kHeaderBytes);
        const quint32 length = qFromBigEndian<quint32>(header.constData());
        if (length > kMaxMessageBytes) {
            logLine(QStringLiteral("[shell] instance message over 1 MiB refused (%1 bytes announced)").arg(length));
            drop(socket);
            return;
        }
        p->expected = length;
    }
    // Never more than the announced length: the buffer stays within the limit.
    const qint64 missing = p->expected - p->body.size();
    if (missing > 0) {
        const qint64 before = p->body.size();
        p->body += socket->read(missing);
        m_buffered += p->body.size() - before;
        // Unfinished messages together stay within their bound; this one always fits.
        const qint64 bound = std::max(m_options.maxBufferedBytes, kMaxMessageBytes);
        int dropped = 0;
        while (m_buffered > bound && dropOldest(socket))
            ++dropped;
        if (dropped)
            logClosed(dropped);
    }
    if (p->body.size() < p->expected)
        return;

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(p->body);
    if (decoder.hasError()) {
        logLine(QStringLiteral("[shell] instance message is not UTF-8; refused"));
        drop(socket);
        return;
    }
    m_buffered -= p->body.size();
    delete m_pending.take(socket);
    socket->write(QByteArray(1, kAck));
    // Sends the answer, then closes; the socket goes once it is disconnected.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromServer();

    if (!text.isEmpty())
        Q_EMIT linkReceived(text);
    Q_EMIT activationRequested();
}

void SingleInstance::drop(QLocalSocket *socket)
{
    // Taken out first: aborting emits disconnected, which comes back here.
    Pending *p = m_pending.take(socket);
    if (!p)
        return;
    m_buffered -= p->body.size();
    delete p;
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::logClosed(int count)
{
    m_closedUnlogged += count;
    if (m_closedLogged.isValid() && !m_closedLogged.hasExpired(10000))
        return;
    logLine(QStringLiteral("[shell] too many unfinished instance connections: the oldest %1 closed").arg(m_closedUnlogged));
    m_closedUnlogged = 0;
    m_closedLogged.start();
}

bool SingleInstance::dropOldest(QLocalSocket *keep)
{
    QLocalSocket *oldest = nullptr;
    quint64 order = 0;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it.key() != keep && (!oldest || it.value()->order < order)) {
            oldest = it.key();
            order = it.value()->order;
        }
    }
    if (!oldest)
        return false;
    drop(oldest);
    return true;
}

} // namespace zelvo
