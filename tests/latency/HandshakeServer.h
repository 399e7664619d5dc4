#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

namespace zelvo::test {

// A TCP server on 127.0.0.1 for handshake pings. It reads each request up to its blank line,
// then, after a delay, writes a scripted answer (or closes, or stays silent). It records every
// request and how many were waiting for their answer at once.
class HandshakeServer : public QObject
{
public:
    struct Script {
        QByteArray answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
        int delayMs = 0;
        bool closeAtOnce = false; // close as soon as the request is read, answering nothing
        bool silent = false;      // never answer, never close
    };

    explicit HandshakeServer(QObject *parent = nullptr);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    void setScript(const Script &script) { m_script = script; }

    QList<QByteArray> requests() const { return m_requests; }
    int peakWaiting() const { return m_peak; }
    int waiting() const { return m_waiting; }
    void resetPeak() { m_peak = m_waiting; }

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    Script m_script;
    QList<QByteArray> m_requests;
    int m_waiting = 0;
    int m_peak = 0;
};

} // namespace zelvo::test
