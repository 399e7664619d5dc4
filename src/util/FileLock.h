#pragma once

// Serialises the processes of one user that change the same file: an exclusive lock on a lock
// file beside it ("<file>.lock"), and the stamp that tells whether the file changed on disk.

#include <QByteArrayView>
#include <QHashFunctions>
#include <QLockFile>
#include <QString>
#include <QCoro/QCoroTask>

namespace zelvo {

class FileLock
{
public:
    // How long a write waits for another process before it gives up.
    static constexpr int kDefaultTimeoutMs = 20000;

    // The lock of filePath; the lock file is filePath + ".lock".
    explicit FileLock(const QString &filePath);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Blocks for at most timeoutMs; for operations that hold the lock without waiting on
    // anything else. A lock left by a process that no longer runs is taken over. The lock file
    // is readable and writable by its owner alone, whatever the process's umask.
    bool lock(int timeoutMs = kDefaultTimeoutMs);
    // Waits without blocking the event loop; for operations that await other work (the keychain)
    // while they hold the lock.
    QCoro::Task<bool> lockAsync(int timeoutMs = kDefaultTimeoutMs);
    void unlock();
    bool isLocked() const { return m_lock.isLocked(); }
    // Why the last lock() or lockAsync() failed: LockFailedError when another process held the
    // lock for the whole wait, PermissionError when the lock file could not be created.
    QLockFile::LockError error() const { return m_lock.error(); }
    // The system's error number (errno) of the last failed attempt, 0 when there was none: why
    // the lock file could not be made (a full disk, say).
    int systemError() const { return m_systemError; }
    QString lockFilePath() const { return m_lock.fileName(); }

private:
    QLockFile m_lock;
    int m_systemError = 0;
};

// What identifies one version of a file on disk: an atomic replacement gives a new one.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;

    static FileStamp of(const QString &path);
    bool operator==(const FileStamp &) const = default;
};

// Tells two contents of a file apart (not a secret): whether a file read again holds the bytes
// read or written before, which a stamp cannot tell within its resolution.
inline size_t contentHash(QByteArrayView bytes) { return qHash(bytes, size_t(bytes.size())); }

} // namespace zelvo
