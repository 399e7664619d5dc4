#pragma once

// The wrapper that runs the tunnel engine: it starts the engine, marks a state file, watches a
// control file and the app process every 250 ms, and stops the engine (asking first, forcing
// last) when the control file is gone or says "stop", or the app is gone. Windows runs the
// PowerShell text; every other platform runs the POSIX sh text, which speaks the same protocol.

#include <QByteArray>
#include <QString>

namespace zelvo {

// A PowerShell single-quoted literal: the value between single quotes, inner quotes doubled
// (the typographic single quotes U+2018..U+201B too, which PowerShell also reads as quotes).
QString powerShellQuoted(const QString &value);
// A POSIX sh single-quoted literal: the value between single quotes, each inner quote as '\''.
QString shellQuoted(const QString &value);

QString windowsWrapperScript(const QString &engine, const QString &config, const QString &ctrl,
                             const QString &appPid, const QString &log);
// The bytes of the .ps1 file: UTF-8 with a byte-order mark, without which Windows PowerShell 5.1
// reads the script in the ANSI code page and breaks every path that is not plain ASCII.
QByteArray windowsWrapperFile(const QString &engine, const QString &config, const QString &ctrl,
                              const QString &appPid, const QString &log);
// owner: the numeric id of the user whose private session directory holds ctrl; the wrapper
// refuses to start otherwise. privateDir: empty when the wrapper runs with the app's own rights;
// with raised rights, a new path under /tmp that the wrapper creates for its state file and its
// copy of the configuration, which it then reads from standard input.
QString posixWrapperScript(const QString &engine, const QString &config, const QString &ctrl,
                           const QString &appPid, const QString &owner, const QString &privateDir);

} // namespace zelvo
