#pragma once

#include "util/FileLock.h"
#include "util/Json.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace zelvo {

// The fallback store: a plain JSON object of texts in the user's data directory, used when the
// secure store is unusable. The whole map is written on every change, atomically and readable by
// the user alone.
//
// Several processes of the user may share the file (the app, the command-line tool). Every change
// is made under a lock on "store.json.lock": the file is read again as it is at that moment, the
// one change is applied to it, and the result is written before the lock is released; so one
// process never writes back another's records as they were before. Reads take up a newer file
// left by another process.
//
// A file that cannot be read (not JSON, invalid UTF-8, cut short, nested too deep) is moved aside
// to "store.json.corrupt-<UTC time>" before anything new is written, and the store starts empty.
class FileStore
{
public:
    // The new value for a key from its current one; nothing leaves the key as it is.
    using Change = std::function<std::optional<QString>(const std::optional<QString> &current)>;

    // The data directory chosen from the environment: $XDG_DATA_HOME/zelvonet when set and not
    // empty, else $HOME (or /tmp) followed by /.local/share/zelvonet.
    static QString directoryFromEnvironment();
    static QString defaultFilePath(); // directoryFromEnvironment() + "/store.json"
    // Why the data directory must not be used, or nothing when it may: it (or a directory above
    // it, or a link on the way) belongs to another user, or other users can write to it (a
    // directory above it only counts when it lacks the sticky bit, as /tmp has it). A directory
    // that does not exist yet is judged by the ones above it.
    static std::optional<QString> directoryProblem(const QString &directory);

    explicit FileStore(QString filePath); // loads the file if it exists

    const QString &filePath() const { return m_path; }
    bool isEmpty() const { return m_entries.empty(); }
    // Every member as loaded; members that are not texts are kept but never served.
    const OJson &entries() const { return m_entries; }

    std::optional<QString> value(const QString &key);
    // Sets the entry and writes the file; a failed write is silent and the entry stays in memory
    // (and is written again with the next change). False when the write failed.
    bool setValue(const QString &key, const QString &value);
    // Applies change to the key's value as it is in the file now, all under the lock.
    bool update(const QString &key, const Change &change);
    // Clears the map and deletes the file, unless another process changed the file since it was
    // read (its records then stay for the next start). Errors ignored.
    void discard();

private:
    // Reads the file into the map (the caller holds the lock, or the file is only being read).
    void load(bool mayMoveAside);
    void reloadIfChanged();
    bool flush();

    QString m_path;
    OJson m_entries = OJson::object();
    FileStamp m_stamp;
    // A hash of the file's text as this store last read or wrote it, while the map holds that
    // text (with m_unsaved over it): reading the same text again needs no parsing.
    std::optional<size_t> m_textHash;
    // Values whose write failed: this process still sees them and writes them with the next change.
    QHash<QString, QString> m_unsaved;
};

} // namespace zelvo
