/*
 * Suspends a coroutine until a watched signal fires or a deadline passes, and words a socket's
 * error for its callers.
 */
#include "latency/SignalGate.h"

#include <QCoro/QCoroSignal>
#include <chrono>

namespace zelvo {

QCoro::Task<bool> SignalGate::wait(QDeadlineTimer deadline)
{
    // Zero means the deadline has passed, so a late waiter gets false without suspending.
    const qint64 remaining = deadline.remainingTime();
    if (remaining == 0)
        co_return false;
    const auto fired = co_await qCoro(this, &SignalGate::fired, std::chrono::milliseconds(remaining));
    co_return fired.has_value();
}

QString socketFailureText(const QAbstractSocket &socket)
{
    const QString text = socket.errorString();
    switch (socket.error()) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("host lookup failed: %1").arg(text);
    case QAbstractSocket::NetworkError:
        // NetworkError covers several causes; only Qt's text tells this one apart.
        if (text.contains(QLatin1String("Network unreachable"), Qt::CaseInsensitive))
            return QStringLiteral("network is unreachable");
        return text;
    default:
        return text;
    }
}

} // namespace zelvo
