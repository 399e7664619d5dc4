#include "util/PrivateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace zelvo {

namespace {
constexpr QFile::Permissions kOwnerDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

void setCode(int *systemError, int code)
{
    if (systemError)
        *systemError = code;
}
} // namespace

void restrictCreationMode()
{
#ifdef Q_OS_UNIX
    const mode_t current = ::umask(0);
    ::umask(current | S_IWGRP | S_IWOTH);
#endif
}

bool ensurePrivateDirectory(const QString &dirPath, QString *error)
{
    QDir dir(dirPath);
    if (!dir.exists() && !QDir().mkpath(dirPath)) {
        setError(error, QStringLiteral("cannot create directory %1: %2").arg(dirPath, qt_error_string(errno)));
        return false;
    }
    // Best effort: file systems without Unix permissions (or Windows ACLs) may refuse.
    QFile::setPermissions(dirPath, kOwnerDir);
    return true;
}

bool writePrivateFileAtomically(const QString &filePath, const QByteArray &content, QString *error, int *systemError)
{
    setCode(systemError, 0);
    errno = 0;
    if (!ensurePrivateDirectory(QFileInfo(filePath).absolutePath(), error)) {
        setCode(systemError, errno);
        return false;
    }
    QSaveFile file(filePath);
    // Unbuffered: a short write (a full disk, a file size limit) is seen here, at write(). With
    // the buffered device it surfaced only at commit, which then renamed a truncated file.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // An existing file that may not be written is refused before any system call fails.
        const int code = errno != 0 ? errno : (QFileInfo::exists(filePath) ? EACCES : 0);
        setCode(systemError, code);
        setError(error, code != 0 ? qt_error_string(code) : file.errorString());
        return false;
    }
    // The temporary file gets its final permissions before it is renamed into place, so the
    // content is never visible to others, not even for a moment.
    file.setPermissions(kOwnerFile);
    errno = 0;
    if (file.write(content) != content.size()) {
        const int code = errno != 0 ? errno : (file.error() == QFileDevice::ResourceError ? ENOSPC : 0);
        setCode(systemError, code);
        setError(error, code != 0 ? qt_error_string(code) : file.errorString());
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        const int code = errno != 0 ? errno : (file.error() == QFileDevice::ResourceError ? ENOSPC : 0);
        setCode(systemError, code);
        setError(error, code != 0 ? qt_error_string(code) : file.errorString());
        return false;
    }
    return true;
}

} // namespace zelvo
