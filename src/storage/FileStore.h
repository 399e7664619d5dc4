#pragma once

#include "storage/StoreError.h"
#include "util/FileLock.h"
#include "util/Json.h"

#include <QString>
#include <QStringList>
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
// A file that was read whole and is not a JSON object of texts (not JSON, invalid UTF-8, cut
// short, nested too deep) is moved aside to "store.json.corrupt-<UTC time>" before anything new is
// written, and the store starts empty. A file that exists but cannot be opened or read (no read
// permission, an I/O error, no descriptor left), or that another user owns or others may write
// to, is never written over: every change fails until it can be read again.
//
// A change that cannot be written leaves the store as it was, in the file and in memory, and
// says why.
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
    // it, or a link on the way) belongs to another user, or others can write to it; or one of the
    // store's files in it (fileNames) is not the user's own file or others can write to it. A
    // directory above the data directory only counts when it lacks the sticky bit (as /tmp has
    // it), and when only its group may write, only when that group has other members. A
    // directory that does not exist yet is judged by the ones above it.
    static std::optional<QString> directoryProblem(const QString &directory);
    // The files of the data directory that hold the user's records, or their locks.
    static QStringList fileNames();
    // Why an existing store file must not be read, or nothing when it may (or does not exist):
    // it is not a file of this user's, or others may write to it.
    static std::optional<QString> fileProblem(const QString &path);

    explicit FileStore(QString filePath); // loads the file if it exists

    const QString &filePath() const { return m_path; }
    bool isEmpty() const { return m_entries.empty(); }
    // Every member as loaded; members that are not texts are kept but never served.
    const OJson &entries() const { return m_entries; }

    // Nothing when the key is absent or the file cannot be read (readFailure() tells).
    std::optional<QString> value(const QString &key);
    // Sets the entry and writes the file. The failure, or nothing when stored; after a failure
    // the store holds what it held before.
    std::optional<StoreError> setValue(const QString &key, const QString &value);
    // Applies change to the key's value as it is in the file now, all under the lock. The
    // failure, or nothing when stored (or when change left the key as it was).
    std::optional<StoreError> update(const QString &key, const Change &change);
    // Why the file could not be read when it was last looked at; nothing when it could.
    const std::optional<StoreError> &readFailure() const { return m_readFailure; }
    // Clears the map and deletes the file, unless another process changed the file since it was
    // read (its records then stay for the next start). Errors ignored.
    void discard();

private:
    // Reads the file into the map (the caller holds the lock, or the file is only being read).
    // The failure when the file exists but could not be read, or (mayMoveAside) is not a JSON
    // object and could not be moved aside; the map is then empty.
    std::optional<StoreError> load(bool mayMoveAside);
    void reloadIfChanged();
    std::optional<StoreError> flush();

    QString m_path;
    OJson m_entries = OJson::object();
    FileStamp m_stamp;
    // A hash of the file's text as this store last read or wrote it, while the map holds that
    // text: reading the same text again needs no parsing.
    std::optional<size_t> m_textHash;
    std::optional<StoreError> m_readFailure;
};

} // namespace zelvo
