/*
 * Plays the server side of a handshake ping, with one script for whichever connections arrive.
 * Each socket collects bytes until the blank line, and the request is then logged and answered
 * from a timer. The waiting count and its peak are shared by the connections, so a test can see
 * how many pings overlapped.
 */
#include "HandshakeServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace zelvo::test {

HandshakeServer::HandshakeServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several connections, so the queue is emptied.
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

bool HandshakeServer::listen()
{
    m_server.setMaxPendingConnections(1000);
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void HandshakeServer::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        // Bytes after the first complete request are ignored, so a connection is logged once.
        if (buffer->contains("\r\n\r\n"))
            return;
        *buffer += socket->readAll();
        if (!buffer->contains("\r\n\r\n"))
            return;
        m_requests << *buffer;
        // A copy, so that setScript() does not alter an answer already on its way.
        const Script script = m_script;
        if (script.closeAtOnce) {
            socket->disconnectFromHost();
            return;
        }
        if (script.silent)
            return;
        m_peak = std::max(m_peak, ++m_waiting);
        // The client may hang up during the delay, and the socket then deletes itself before the
        // timer fires.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(script.delayMs, this, [this, guarded, script] {
            --m_waiting;
            if (guarded && guarded->state() == QAbstractSocket::ConnectedState)
                guarded->write(script.answer);
        });
    });
}

} // namespace zelvo::test
