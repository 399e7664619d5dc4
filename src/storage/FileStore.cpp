#include "storage/FileStore.h"

#include "util/JsonRead.h"
#include "util/Log.h"
#include "util/PrivateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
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
            const bool othersWrite = (st.st_mode & S_IWOTH) != 0;
            if (othersWrite && (path == dir || (st.st_mode & S_ISVTX) == 0))
                return QStringLiteral("the data directory %1 is not safe: other users can write to %2").arg(dir, path);
        }
        if (path == QLatin1String("/") || path.isEmpty())
            break;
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

void FileStore::load(bool mayMoveAside)
{
    m_stamp = FileStamp::of(m_path);
    OJson loaded = OJson::object();
    QFile file(m_path);
    std::optional<size_t> hash;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        file.close();
        hash = contentHash(text);
        if (hash == m_textHash)
            return; // the text the map already holds
        const JsonRead read = readJsonText(text);
        if (read.value && read.value->is_object()) {
            loaded = std::move(*read.value);
        } else if (mayMoveAside) {
            const QString why = read.value ? QStringLiteral("not a JSON object") : read.error;
            const QString aside = moveAside(m_path);
            if (!aside.isEmpty()) {
                logLine(QStringLiteral("[storage] %1 could not be read (%2); moved it aside to %3 and started from an empty store")
                            .arg(QDir::toNativeSeparators(m_path), why, QDir::toNativeSeparators(aside)));
                m_stamp = FileStamp::of(m_path);
            } else {
                logLine(QStringLiteral("[storage] %1 could not be read (%2) nor moved aside")
                            .arg(QDir::toNativeSeparators(m_path), why));
            }
        }
    }
    m_entries = std::move(loaded);
    // Only a text read whole as an object is known; a missing or unreadable file is read again.
    m_textHash = m_entries.empty() ? std::nullopt : hash;
    for (auto it = m_unsaved.cbegin(); it != m_unsaved.cend(); ++it)
        m_entries[toStd(it.key())] = toStd(it.value());
}

void FileStore::reloadIfChanged()
{
    if (FileStamp::of(m_path) == m_stamp)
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

bool FileStore::setValue(const QString &key, const QString &value)
{
    return update(key, [&value](const std::optional<QString> &) { return std::optional<QString>(value); });
}

bool FileStore::update(const QString &key, const Change &change)
{
    FileLock lock(m_path);
    const bool locked = lock.lock();
    if (!locked)
        logLine(QStringLiteral("[storage] %1 is locked by another process; this change is kept in memory")
                    .arg(QDir::toNativeSeparators(lock.lockFilePath())));
    else
        load(/*mayMoveAside=*/true); // as it is now, with what other processes wrote
    const std::string k = key.toStdString();
    const auto it = m_entries.find(k);
    const std::optional<QString> current = it != m_entries.end() && it->is_string()
                                               ? std::optional(fromStd(it->get<std::string>()))
                                               : std::nullopt;
    const std::optional<QString> next = change(current);
    if (!next)
        return true;
    m_entries[k] = next->toStdString();
    m_unsaved.insert(key, *next);
    if (!locked || !flush())
        return false;
    m_unsaved.clear();
    return true;
}

void FileStore::discard()
{
    FileLock lock(m_path);
    if (!lock.lock())
        return;
    const OJson adopted = m_entries;
    load(/*mayMoveAside=*/false);
    if (m_entries != adopted)
        return; // another process wrote meanwhile: keep the file for the next start
    m_entries = OJson::object();
    m_textHash.reset();
    m_unsaved.clear();
    QFile::remove(m_path);
    m_stamp = FileStamp::of(m_path);
}

bool FileStore::flush()
{
    const std::string text = m_entries.dump(-1, ' ', false, OJson::error_handler_t::replace);
    // The text as it is, not copied: the store file is megabytes.
    const bool written = writePrivateFileAtomically(m_path, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    m_stamp = FileStamp::of(m_path);
    // After a failed write the file still holds the text last known, under the map's new values,
    // which stay in m_unsaved.
    if (written)
        m_textHash = contentHash(QByteArrayView(text.data(), qsizetype(text.size())));
    return written;
}

} // namespace zelvo
