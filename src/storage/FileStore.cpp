#include "storage/FileStore.h"

#include "util/JsonRead.h"
#include "util/Log.h"
#include "util/PrivateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace zelvo {

QString FileStore::directoryFromEnvironment()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty())
        return xdg + QStringLiteral("/zelvonet");
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
#ifdef Q_OS_WIN
        // Windows has no shared /tmp of its own; the per-user local data folder stands in.
        home = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
        if (home.isEmpty())
            home = QDir::homePath();
#else
        home = QStringLiteral("/tmp");
#endif
    }
    return home + QStringLiteral("/.local/share/zelvonet");
}

QString FileStore::defaultFilePath() { return directoryFromEnvironment() + QStringLiteral("/store.json"); }

#ifdef Q_OS_UNIX
namespace {

// Whether a user other than me belongs to the group: a member listed with it, or a user whose
// primary group it is. The group of a user's own name that only the user is in counts as the
// user's own.
bool groupHasOthers(gid_t gid, uid_t me)
{
    std::vector<char> buffer(16384);
    struct group grp {};
    struct group *found = nullptr;
    if (::getgrgid_r(gid, &grp, buffer.data(), buffer.size(), &found) != 0 || !found)
        return true; // unknown: assume the worst
    struct passwd pw {};
    struct passwd *mine = nullptr;
    std::vector<char> pwBuffer(16384);
    const QByteArray myName = ::getpwuid_r(me, &pw, pwBuffer.data(), pwBuffer.size(), &mine) == 0 && mine
                                  ? QByteArray(mine->pw_name)
                                  : QByteArray();
    for (char **member = found->gr_mem; member && *member; ++member) {
        if (myName.isEmpty() || myName != *member)
            return true;
    }
    bool others = false;
    ::setpwent();
    while (struct passwd *user = ::getpwent()) {
        if (user->pw_gid == gid && user->pw_uid != me) {
            others = true;
            break;
        }
    }
    ::endpwent();
    return others;
}

} // namespace
#endif

QStringList FileStore::fileNames()
{
    return {QStringLiteral("store.json"), QStringLiteral("store.json.lock"), QStringLiteral("vault.bin"),
            QStringLiteral("vault.bin.lock")};
}

std::optional<QString> FileStore::fileProblem(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt; // not there: nothing to read
    const QString shown = QDir::toNativeSeparators(path);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(shown);
    // A link of the user's own is judged by the file it leads to.
    if (S_ISLNK(st.st_mode) && ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid != ::geteuid())
        return QStringLiteral("%1 leads to a file of another user").arg(shown);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a plain file").arg(shown);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("other users can write to %1 (chmod go-w %1 if you trust them)").arg(shown);
#else
    Q_UNUSED(path);
#endif
    return std::nullopt;
}

std::optional<QString> FileStore::directoryProblem(const QString &directory)
{
#ifdef Q_OS_UNIX
    const QString dir = QDir::cleanPath(QDir(directory).absolutePath());
    const uid_t me = ::geteuid();
    // From the data directory up to the root: every existing step must be ours or root's, and
    // not open to other writers.
    for (QString path = dir;; path = QFileInfo(path).path()) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
            if (st.st_uid != me && st.st_uid != 0)
                return QStringLiteral("the data directory %1 is not safe: %2 belongs to another user").arg(dir, path);
            if (S_ISLNK(st.st_mode)) {
                if (::stat(QFile::encodeName(path).constData(), &st) != 0)
                    return QStringLiteral("the data directory %1 is not safe: %2 is a broken link").arg(dir, path);
                if (st.st_uid != me && st.st_uid != 0)
                    return QStringLiteral("the data directory %1 is not safe: %2 leads to a directory of another user").arg(dir, path);
            }
            const bool sticky = (st.st_mode & S_ISVTX) != 0;
            const bool othersWrite = (st.st_mode & S_IWOTH) != 0;
            if (othersWrite && (path == dir || !sticky))
                return QStringLiteral("the data directory %1 is not safe: other users can write to %2").arg(dir, path);
            // The data directory is made private; one its group may write to was opened on
            // purpose or by someone else. Above it, a group of the user's own is common.
            const bool groupWrite = (st.st_mode & S_IWGRP) != 0;
            if (groupWrite && (path == dir || (!sticky && groupHasOthers(st.st_gid, me))))
                return QStringLiteral("the data directory %1 is not safe: other users can write to %2 (through its group)").arg(dir, path);
        }
        if (path == QLatin1String("/") || path.isEmpty())
            break;
    }
    for (const QString &name : fileNames()) {
        if (const auto problem = fileProblem(dir + QLatin1Char('/') + name))
            return QStringLiteral("the data directory %1 is not safe: %2").arg(dir, *problem);
    }
#else
    Q_UNUSED(directory);
#endif
    return std::nullopt;
}

namespace {

// Renames an unreadable store file to "<file>.corrupt-<UTC time>", readable by the user alone.
// The empty text when it could not be moved.
QString moveAside(const QString &path)
{
    const QString base = path + QStringLiteral(".corrupt-")
                         + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target))
        return {};
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

} // namespace

FileStore::FileStore(QString filePath)
    : m_path(std::move(filePath))
{
    if (!QFileInfo::exists(m_path))
        return;
    FileLock lock(m_path);
    const bool locked = lock.lock();
    load(/*mayMoveAside=*/locked);
}

namespace {
StoreError unreadable(const QString &path, const QString &why)
{
    return StoreError{StoreError::Kind::Unreadable,
                      QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), why)};
}
} // namespace

std::optional<StoreError> FileStore::load(bool mayMoveAside)
{
    m_stamp = FileStamp::of(m_path);
    const std::optional<StoreError> before = std::exchange(m_readFailure, std::nullopt);
    const auto fail = [this, &before](StoreError error) {
        // Nothing of the file is known: nothing is served, and nothing is written over it.
        if (before != error)
            logLine(QStringLiteral("[storage] ") + error.detail);
        m_entries = OJson::object();
        m_textHash.reset();
        m_readFailure = error;
        return m_readFailure;
    };
    if (!m_stamp.exists) {
        m_entries = OJson::object();
        m_textHash.reset();
        return std::nullopt;
    }
    if (const auto problem = fileProblem(m_path))
        return fail(StoreError{StoreError::Kind::Unsafe, *problem});
    QFile file(m_path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int code = errno;
        return fail(unreadable(m_path, code != 0 ? qt_error_string(code) : file.errorString()));
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError || text.size() != file.size())
        return fail(unreadable(m_path, file.error() != QFileDevice::NoError ? file.errorString()
                                                                            : QStringLiteral("read short")));
    file.close();
    const size_t hash = contentHash(text);
    if (hash == m_textHash)
        return std::nullopt; // the text the map already holds
    const JsonRead read = readJsonText(text);
    OJson loaded = OJson::object();
    if (read.value && read.value->is_object()) {
        loaded = std::move(*read.value);
    } else if (mayMoveAside) {
        // The reason and where it was found, never the text around it: the store holds passwords.
        const QString why = read.value ? QStringLiteral("not a JSON object") : read.error;
        const QString aside = moveAside(m_path);
        if (aside.isEmpty())
            return fail(unreadable(m_path, QStringLiteral("not JSON (%1), and it could not be moved aside").arg(why)));
        logLine(QStringLiteral("[storage] %1 could not be read (%2); moved it aside to %3 and started from an empty store")
                    .arg(QDir::toNativeSeparators(m_path), why, QDir::toNativeSeparators(aside)));
        m_stamp = FileStamp::of(m_path);
    }
    m_entries = std::move(loaded);
    // Only a text read whole as an object is known; an unreadable file is read again.
    m_textHash = m_entries.empty() ? std::nullopt : std::optional<size_t>(hash);
    return std::nullopt;
}

void FileStore::reloadIfChanged()
{
    if (FileStamp::of(m_path) == m_stamp && !m_readFailure)
        return;
    FileLock lock(m_path);
    load(lock.lock());
}

std::optional<QString> FileStore::value(const QString &key)
{
    reloadIfChanged();
    const auto it = m_entries.find(key.toStdString());
    if (it == m_entries.end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

std::optional<StoreError> FileStore::setValue(const QString &key, const QString &value)
{
    return update(key, [&value](const std::optional<QString> &) { return std::optional<QString>(value); });
}

std::optional<StoreError> FileStore::update(const QString &key, const Change &change)
{
    FileLock lock(m_path);
    if (!lock.lock()) {
        const QString lockFile = QDir::toNativeSeparators(lock.lockFilePath());
        StoreError error;
        if (lock.error() == QLockFile::LockFailedError)
            error = StoreError{StoreError::Kind::Busy,
                               QStringLiteral("%1 was held by another process for %2 s")
                                   .arg(lockFile)
                                   .arg(FileLock::kDefaultTimeoutMs / 1000)};
        else if (lock.error() == QLockFile::PermissionError)
            error = StoreError{StoreError::Kind::Permission, QStringLiteral("cannot create %1").arg(lockFile)};
        else if (lock.systemError() != 0)
            error = StoreError{StoreError::kindOfErrno(lock.systemError()),
                               QStringLiteral("cannot create %1: %2").arg(lockFile, qt_error_string(lock.systemError()))};
        else
            error = StoreError{StoreError::Kind::Io, QStringLiteral("cannot lock %1").arg(lockFile)};
        logLine(QStringLiteral("[storage] change not stored: ") + error.detail);
        return error;
    }
    // As it is now, with what other processes wrote.
    if (const auto failed = load(/*mayMoveAside=*/true))
        return failed;
    const std::string k = key.toStdString();
    const auto it = m_entries.find(k);
    std::optional<OJson> previous;
    if (it != m_entries.end())
        previous = *it;
    const std::optional<QString> current = previous && previous->is_string()
                                               ? std::optional(fromStd(previous->get<std::string>()))
                                               : std::nullopt;
    const std::optional<QString> next = change(current);
    if (!next)
        return std::nullopt;
    m_entries[k] = next->toStdString();
    const auto failed = flush();
    if (failed) {
        // Memory mirrors the file, which still holds what it held.
        if (previous)
            m_entries[k] = std::move(*previous);
        else
            m_entries.erase(k);
        logLine(QStringLiteral("[storage] change not stored: ") + failed->detail);
    }
    return failed;
}

void FileStore::discard()
{
    FileLock lock(m_path);
    if (!lock.lock())
        return;
    const OJson adopted = m_entries;
    if (load(/*mayMoveAside=*/false))
        return;
    if (m_entries != adopted)
        return; // another process wrote meanwhile: keep the file for the next start
    m_entries = OJson::object();
    m_textHash.reset();
    QFile::remove(m_path);
    m_stamp = FileStamp::of(m_path);
}

std::optional<StoreError> FileStore::flush()
{
    const std::string text = m_entries.dump(-1, ' ', false, OJson::error_handler_t::replace);
    // The text as it is, not copied: the store file is megabytes.
    QString why;
    int code = 0;
    const bool written = writePrivateFileAtomically(m_path, QByteArray::fromRawData(text.data(), qsizetype(text.size())),
                                                    &why, &code);
    m_stamp = FileStamp::of(m_path);
    if (!written) {
        // The file still holds the text last known, which the map holds again after this.
        m_textHash.reset();
        return StoreError{StoreError::kindOfErrno(code),
                          QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), why)};
    }
    m_textHash = contentHash(QByteArrayView(text.data(), qsizetype(text.size())));
    return std::nullopt;
}

} // namespace zelvo
