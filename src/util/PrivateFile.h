#pragma once

#include <QByteArray>
#include <QString>

namespace zelvo {

// Keeps group and others from writing to any file or directory this process creates from now
// on (umask 022 added to the current one); a no-op where there is no umask.
void restrictCreationMode();

// Creates the directory (with parents) and restricts it to its owner (0700).
bool ensurePrivateDirectory(const QString &dirPath, QString *error = nullptr);

// Replaces the file atomically (temporary file, flush, rename) with content readable by its
// owner alone (0600), creating its private directory first. On failure the old file, if any,
// is left as it was; error gets the system's text and systemError the error number (errno) of
// the step that failed, 0 when the system gave none.
bool writePrivateFileAtomically(const QString &filePath, const QByteArray &content, QString *error = nullptr,
                                int *systemError = nullptr);

} // namespace zelvo
