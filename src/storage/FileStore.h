#pragma once

#include "util/Json.h"

#include <QString>
#include <optional>

namespace zelvo {

// The fallback store: a plain JSON object of texts in the user's data directory, used when the
// secure store is unusable. The whole map is written on every change, atomically and readable by
// the user alone.
class FileStore
{
public:
    // The data directory chosen from the environment: $XDG_DATA_HOME/zelvonet when set and not
    // empty, else $HOME (or /tmp) followed by /.local/share/zelvonet.
    static QString directoryFromEnvironment();
    static QString defaultFilePath(); // directoryFromEnvironment() + "/store.json"

    explicit FileStore(QString filePath); // loads the file if it exists

    const QString &filePath() const { return m_path; }
    bool isEmpty() const { return m_entries.empty(); }
    const OJson &entries() const { return m_entries; }

    std::optional<QString> value(const QString &key) const;
    // Sets the entry and writes the file; a failed write is silent and the entry stays in memory.
    void setValue(const QString &key, const QString &value);
    // Clears the map and deletes the file; errors ignored.
    void discard();

private:
    void flush();

    QString m_path;
    OJson m_entries = OJson::object();
};

} // namespace zelvo
