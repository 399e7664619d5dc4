#pragma once

// Private directories in the shared temporary folder: made under names nobody can guess ahead,
// and swept once the processes recorded in them are gone.

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace zelvo {

// Makes a new directory in parent named prefix followed by 16 random lower-case letters and
// digits, readable by its owner alone (0700). A name that exists already, whoever made it, is
// never taken: another is drawn. Nothing, with the reason in error, when none could be made.
std::optional<QString> createPrivateTempDir(const QString &parent, const QString &prefix, QString *error = nullptr);

// True while a process with this id exists (one of another user included).
bool processAlive(qint64 pid);

// Records the processes a directory belongs to: a line of process ids in the file "pids".
bool writeDirectoryPids(const QString &dir, const QList<qint64> &pids);

// Removes the directories in parent whose names match namePattern, that belong to this user
// and whose recorded processes are all gone; one without a record only once it is an hour old
// (it may be being set up). Links are never followed. The number removed.
int removeStaleTempDirs(const QString &parent, const QRegularExpression &namePattern);

} // namespace zelvo
