/*
 * Times a TCP connect by looping over the socket's state: each pass tests for connected, then for
 * failed, and otherwise sleeps on the gate until a signal or the deadline. Config texts are parsed
 * to a host and port first, then take the same path and keep only the delay.
 */
#include "latency/Tcping.h"

#include "latency/SignalGate.h"
#include "profiles/ConfigParser.h"

#include <QElapsedTimer>
#include <QTcpSocket>

namespace zelvo {

QCoro::Task<PingResult> Tcping::pingResult(QString host, qint64 port, std::chrono::milliseconds connectLimit)
{
    // Checked before the cast to quint16 below, which would turn 65537 into port 1.
    if (port <= 0 || port > 65535)
        co_return PingResult::failed(QStringLiteral("invalid port %1").arg(port));
    QTcpSocket socket;
    SignalGate gate;
    gate.watch(&socket, &QAbstractSocket::connected);
    gate.watch(&socket, &QAbstractSocket::errorOccurred);
    gate.watch(&socket, &QAbstractSocket::stateChanged);

    const QDeadlineTimer deadline(connectLimit);
    QElapsedTimer watch;
    watch.start();
    socket.connectToHost(host, quint16(port));
    while (true) {
        if (socket.state() == QAbstractSocket::ConnectedState) {
            const int ms = int(watch.elapsed());
            socket.abort();
            co_return PingResult::ok(ms);
        }
        // connectToHost() has already left this state, so being back in it means the attempt
        // failed.
        if (socket.state() == QAbstractSocket::UnconnectedState)
            co_return PingResult::failed(socketFailureText(socket));
        // The deadline is set once, before the loop, so wake-ups for intermediate states do not
        // extend the limit.
        if (!co_await gate.wait(deadline)) {
            socket.abort();
            co_return PingResult::failed(QStringLiteral("connection timed out"));
        }
    }
}

QCoro::Task<std::optional<int>> Tcping::ping(QString host, qint64 port, std::chrono::milliseconds connectLimit)
{
    co_return (co_await pingResult(std::move(host), port, connectLimit)).delay;
}

QCoro::Task<std::optional<int>> Tcping::pingConfig(QString text, std::chrono::milliseconds connectLimit)
{
    const auto profile = ConfigParser::parse(text);
    if (!profile || profile->server.isEmpty() || profile->port <= 0 || profile->port > 65535)
        co_return std::nullopt;
    co_return co_await ping(profile->server, profile->port, connectLimit);
}

} // namespace zelvo
