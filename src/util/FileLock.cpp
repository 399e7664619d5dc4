/*
 * Polls a lock file with short, growing pauses until it is free or the deadline passes, and reads
 * from the file system the values that identify one version of a file. The reason for a failed
 * attempt travels through errno into m_systemError, so both are cleared before the first attempt.
 */
#include "util/FileLock.h"

#include "util/PrivateFile.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace zelvo {

FileLock::FileLock(const QString &filePath)
    : m_lock(filePath + QStringLiteral(".lock"))
{
    // Only a holder that no longer runs makes a lock stale; a slow holder keeps it.
    m_lock.setStaleLockTime(0);
}

FileLock::~FileLock() = default;

bool FileLock::lock(int timeoutMs)
{
    ensurePrivateDirectory(QFileInfo(m_lock.fileName()).absolutePath());
    QDeadlineTimer deadline(timeoutMs);
    int pause = 1;
    m_systemError = 0;
    errno = 0;
    while (!m_lock.tryLock(0)) {
        m_systemError = errno;
        // Waiting cures nothing but a held lock, so other errors end the loop at once. A timeout
        // of 0 still makes one attempt.
        if (m_lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        errno = 0;
        QThread::msleep(ulong(std::min<qint64>(pause, std::max<qint64>(1, deadline.remainingTime()))));
        // The pauses grow as 1, 2, 4, 8, 16, 32 and then stay at 50 ms.
        pause = std::min(pause * 2, 50);
    }
    QFile::setPermissions(m_lock.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

void FileLock::unlock()
{
    if (m_lock.isLocked())
        m_lock.unlock();
}

FileStamp FileStamp::of(const QString &path)
{
    FileStamp s;
#ifndef Q_OS_WIN
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    s.inode = quint64(st.st_ino);
#else
    QFileInfo info(path);
    info.setCaching(false);
    if (!info.exists())
        return s;
    s.exists = true;
    s.size = info.size();
    s.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    s.changedNs = info.birthTime().toMSecsSinceEpoch() * 1000000;
#endif
    return s;
}

} // namespace zelvo
