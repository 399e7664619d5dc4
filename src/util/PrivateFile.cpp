#include "util/PrivateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace zelvo {

namespace {
constexpr QFile::Permissions kOwnerDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

bool ensurePrivateDirectory(const QString &dirPath, QString *error)
{
    QDir dir(dirPath);
    if (!dir.exists() && !QDir().mkpath(dirPath)) {
        setError(error, QStringLiteral("cannot create directory %1").arg(dirPath));
        return false;
    }
    // Best effort: file systems without Unix permissions (or Windows ACLs) may refuse.
    QFile::setPermissions(dirPath, kOwnerDir);
    return true;
}

bool writePrivateFileAtomically(const QString &filePath, const QByteArray &content, QString *error)
{
    if (!ensurePrivateDirectory(QFileInfo(filePath).absolutePath(), error))
        return false;
    QSaveFile file(filePath);
    // Unbuffered: a short write (a full disk, a file size limit) is seen here, at write(). With
    // the buffered device it surfaced only at commit, which then renamed a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        setError(error, file.errorString());
        return false;
    }
    // The temporary file gets its final permissions before it is renamed into place, so the
    // content is never visible to others, not even for a moment.
    file.setPermissions(kOwnerFile);
    if (file.write(content) != content.size()) {
        setError(error, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

} // namespace zelvo
