// The waiting lock of FileLock, apart from the blocking one so that code without coroutines can
// use the lock alone.
#include "util/FileLock.h"

#include "util/PrivateFile.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTimer>
#include <QCoro/QCoroTimer>
#include <algorithm>
#include <cerrno>

namespace zelvo {

QCoro::Task<bool> FileLock::lockAsync(int timeoutMs)
{
    ensurePrivateDirectory(QFileInfo(m_lock.fileName()).absolutePath());
    QDeadlineTimer deadline(timeoutMs);
    int pause = 1;
    m_systemError = 0;
    errno = 0;
    while (!m_lock.tryLock(0)) {
        m_systemError = errno;
        if (m_lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            co_return false;
        errno = 0;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(pause);
        co_await timer;
        pause = std::min(pause * 2, 50);
    }
    QFile::setPermissions(m_lock.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    co_return true;
}

} // namespace zelvo
