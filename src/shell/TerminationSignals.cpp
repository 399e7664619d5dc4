#include "shell/TerminationSignals.h"

#include "util/Log.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zelvo {

#ifdef Q_OS_UNIX

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
// The self-pipe: the handlers write into it, the event loop reads from it.
int g_readFd = -1;
int g_writeFd = -1;

void onSignal(int number)
{
    // Only async-signal-safe calls here. A full pipe drops the byte: a request is already pending.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
    errno = savedErrno;
}

bool setFlags(int fd)
{
    const int status = ::fcntl(fd, F_GETFL);
    const int descriptor = ::fcntl(fd, F_GETFD);
    return status >= 0 && descriptor >= 0 && ::fcntl(fd, F_SETFL, status | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, descriptor | FD_CLOEXEC) == 0;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    Q_ASSERT_X(g_readFd < 0, "TerminationSignals", "one instance per process");
    int fds[2] = {-1, -1};
    if (::pipe(fds) != 0 || !setFlags(fds[0]) || !setFlags(fds[1])) {
        logLine(QStringLiteral("[shell] termination signals not handled: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        for (const int fd : fds) {
            if (fd >= 0)
                ::close(fd);
        }
        return;
    }
    g_readFd = fds[0];
    g_writeFd = fds[1];
    m_notifier = new QSocketNotifier(g_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Once: a second request finds the default handling again and ends the process at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int number : kSignals) {
        // A signal the starter chose to ignore (a background job of a script, nohup) stays ignored.
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (g_readFd < 0)
        return;
    for (const int number : kSignals) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == onSignal) {
            struct sigaction fallback {};
            fallback.sa_handler = SIG_DFL;
            sigemptyset(&fallback.sa_mask);
            ::sigaction(number, &fallback, nullptr);
        }
    }
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_readFd);
    ::close(g_writeFd);
    g_readFd = g_writeFd = -1;
}

void TerminationSignals::readPending()
{
    unsigned char byte = 0;
    while (::read(g_readFd, &byte, 1) == 1)
        Q_EMIT received(int(byte));
}

#else

// No such signals here: a session's end reaches the app through its windows.
TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::readPending() {}

#endif

} // namespace zelvo
