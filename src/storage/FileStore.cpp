#include "storage/FileStore.h"

#include "util/PrivateFile.h"

#include <QDir>
#include <QFile>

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

FileStore::FileStore(QString filePath)
    : m_path(std::move(filePath))
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    const OJson loaded = OJson::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (!loaded.is_object())
        return; // unreadable or malformed: empty; the next write replaces it
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
        if (it.value().is_string())
            m_entries[it.key()] = it.value();
    }
}

std::optional<QString> FileStore::value(const QString &key) const
{
    const auto it = m_entries.find(key.toStdString());
    if (it == m_entries.end())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

void FileStore::setValue(const QString &key, const QString &value)
{
    m_entries[key.toStdString()] = value.toStdString();
    flush();
}

void FileStore::discard()
{
    m_entries = OJson::object();
    QFile::remove(m_path);
}

void FileStore::flush()
{
    const std::string text = m_entries.dump(-1, ' ', false, OJson::error_handler_t::replace);
    writePrivateFileAtomically(m_path, QByteArray::fromStdString(text));
}

} // namespace zelvo
