#pragma once

#include <QByteArray>
#include <QString>

namespace zelvo {

// Creates the directory (with parents) and restricts it to its owner (0700).
bool ensurePrivateDirectory(const QString &dirPath, QString *error = nullptr);

// Replaces the file atomically (temporary file, flush, rename) with content readable by its
// owner alone (0600), creating its private directory first. On failure the old file, if any,
// is left as it was.
bool writePrivateFileAtomically(const QString &filePath, const QByteArray &content, QString *error = nullptr);

} // namespace zelvo
