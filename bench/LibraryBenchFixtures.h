#pragma once

// What the library benches share: a keychain in memory for the vault, and subscription bodies
// served over loopback from a thread of their own.

#include "storage/Keychain.h"

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace zelvo::bench {

// A keychain in memory: the vault's key lives here.
class MemoryKeychain final : public Keychain
{
public:
    QHash<QString, QByteArray> secrets;
    QCoro::Task<Result> readSecret(QString name) override
    {
        co_return Result{true, secrets.contains(name) ? std::optional(secrets.value(name)) : std::nullopt, {}};
    }
    QCoro::Task<Result> writeSecret(QString name, QByteArray value) override
    {
        secrets.insert(name, value);
        co_return Result{true, {}, {}};
    }
};

// Serves /sN with the lines of subscription N, one request per connection.
class SubServer : public QTcpServer
{
public:
    QHash<QByteArray, QByteArray> bodies;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (!buffer->contains("\r\n\r\n"))
                return;
            const QByteArray path = buffer->split(' ').value(1);
            const QByteArray body = bodies.value(path);
            socket->write("HTTP/1.1 " + QByteArray(body.isEmpty() ? "404 Not Found" : "200 OK")
                          + "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

// The server on a thread of its own, so that sending the bodies is not counted as the main
// thread's time.
struct ServerThread {
    QThread thread;
    quint16 port = 0;
    explicit ServerThread(const QHash<QByteArray, QByteArray> &bodies)
    {
        auto *server = new SubServer;
        server->bodies = bodies;
        server->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
        thread.start();
        QMetaObject::invokeMethod(
            server,
            [this, server] {
                server->listen(QHostAddress::LocalHost);
                port = server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        thread.quit();
        thread.wait();
    }
};

} // namespace zelvo::bench
