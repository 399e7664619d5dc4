#pragma once

// Waiting for sockets without blocking the event loop: a gate opens whenever any of the signals
// it watches fires, and a waiter gives up at its deadline.

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QObject>
#include <QCoro/QCoroTask>

namespace zelvo {

class SignalGate : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    template<typename Sender, typename Signal>
    void watch(const Sender *sender, Signal signal)
    {
        connect(sender, signal, this, &SignalGate::fired);
    }

    // Resumes at the next signal (true) or at the deadline (false). Callers test their condition
    // before each wait, so a signal that fired earlier is never missed.
    QCoro::Task<bool> wait(QDeadlineTimer deadline);

Q_SIGNALS:
    void fired();
};

// The text of a socket's failure, worded so that its cause can be told from it: Qt's texts for
// a failed host lookup and an unreachable network do not name their cause in the usual words.
QString socketFailureText(const QAbstractSocket &socket);

} // namespace zelvo
