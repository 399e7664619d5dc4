#pragma once

#include <QObject>

class QSocketNotifier;

namespace zelvo {

// The system's requests to end the process — SIGTERM (a desktop session ending, a service
// manager) and SIGINT (Ctrl-C) — delivered on the event loop as a Qt signal, so the app can take
// its ordinary quit path instead of dying inside a signal handler. The handlers only write the
// signal's number into a pipe; each handler is used once (a second request ends the process the
// default way, should the quit itself hang). Where the platform has no such signals (Windows),
// nothing is installed and the signal never fires. One instance per process.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override; // restores the default handling

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace zelvo
