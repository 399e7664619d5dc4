/*
 * Makes private directories under random names, records in each the processes that use it, and
 * later sweeps those whose processes are gone. A directory is first created, then given its record
 * by writeDirectoryPids(); removeStaleTempDirs() reads that record back and asks processAlive()
 * about each number. Between the two steps a directory has no record, and its age protects it from
 * a sweep by another process.
 */
#include "util/PrivateTempDir.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include "util/PrivateFile.h"

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace zelvo {

namespace {

const QString kPidsFile = QStringLiteral("pids");
constexpr int kNameLength = 16;
constexpr int kAttempts = 64;

QString randomName(int length)
{
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString out(length, Qt::Uninitialized);
    // bounded(36) gives 0 to 35, which covers the 36 characters and leaves out the terminating
    // zero.
    for (QChar &c : out)
        c = QLatin1Char(alphabet[QRandomGenerator::system()->bounded(36)]);
    return out;
}

} // namespace

std::optional<QString> createPrivateTempDir(const QString &parent, const QString &prefix, QString *error)
{
    // Stands if all 64 attempts meet a taken name; another failure replaces it and ends the loop.
    QString reason = QStringLiteral("every name drawn was taken");
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString dir = parent + QLatin1Char('/') + prefix + randomName(kNameLength);
#ifdef Q_OS_UNIX
        // mkdir fails on any existing name, a link included, so a name someone else made first is
        // never used.
        if (::mkdir(QFile::encodeName(dir).constData(), 0700) == 0) {
            ::chmod(QFile::encodeName(dir).constData(), 0700); // whatever the umask left
            return dir;
        }
        if (errno == EEXIST)
            continue;
        reason = QString::fromLocal8Bit(std::strerror(errno));
        break;
#else
        // exists() follows links and is false for one whose target is gone, so links are asked
        // about separately.
        if (QFileInfo::exists(dir) || QFileInfo(dir).isSymLink())
            continue;
        if (QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return QDir::toNativeSeparators(dir);
        // The name may have been taken between the check above and mkdir; that calls for another
        // name, not for giving up.
        if (QFileInfo::exists(dir))
            continue;
        reason = QStringLiteral("cannot create %1").arg(dir);
        break;
#endif
    }
    if (error)
        *error = reason;
    return std::nullopt;
}

bool processAlive(qint64 pid)
{
    // kill() takes 0 and negative numbers for process groups. 0 is also what the sweep gets from a
    // word that is not a number.
    if (pid <= 0)
        return false;
#ifdef Q_OS_WIN
    HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!h)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool alive = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    ::CloseHandle(h);
    return alive;
#else
    // Signal 0 delivers nothing and just checks; EPERM means that the process exists but belongs
    // to someone else.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

bool writeDirectoryPids(const QString &dir, const QList<qint64> &pids)
{
    QByteArray text;
    // Ids of 0 or less are dropped: 12, 0, 34 become "12 34" and a line end.
    for (const qint64 pid : pids) {
        if (pid > 0)
            text += (text.isEmpty() ? "" : " ") + QByteArray::number(pid);
    }
    return writePrivateFileAtomically(dir + QLatin1Char('/') + kPidsFile, text + '\n');
}

int removeStaleTempDirs(const QString &parent, const QRegularExpression &namePattern)
{
    int removed = 0;
    // One entry at a time: a temporary folder may hold thousands, and a list of them all would
    // stay in the heap's high-water mark.
    QDirIterator it(parent, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        // match() accepts a hit anywhere in the name, so a pattern meant for whole names must be
        // anchored.
        if (!namePattern.match(entry.fileName()).hasMatch() || entry.isSymLink() || !entry.isDir())
            continue;
#ifdef Q_OS_UNIX
        if (entry.ownerId() != ::geteuid())
            continue;
#endif
        const QString dir = entry.absoluteFilePath();
        QFile pidsFile(dir + QLatin1Char('/') + kPidsFile);
        if (pidsFile.open(QIODevice::ReadOnly)) {
            bool alive = false;
            for (const QByteArray &word : pidsFile.read(256).simplified().split(' '))
                alive = alive || processAlive(word.toLongLong());
            if (alive)
                continue;
        } else if (entry.lastModified().secsTo(QDateTime::currentDateTime()) < 3600) {
            continue; // being set up, or left by a run whose processes cannot be told
        }
        if (QDir(dir).removeRecursively())
            ++removed;
    }
    return removed;
}

} // namespace zelvo
