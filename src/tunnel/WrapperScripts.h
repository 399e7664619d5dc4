#pragma once

// The wrapper that runs the tunnel engine: it starts the engine, marks a state file, watches a
// control file and the app process every 250 ms, and stops the engine (asking first, forcing
// last) when the control file is gone or says "stop", or the app is gone. Windows runs the
// PowerShell text; every other platform runs the POSIX sh text, which speaks the same protocol.

#include <QString>

namespace zelvo {

// A PowerShell single-quoted literal: the value between single quotes, inner quotes doubled.
QString powerShellQuoted(const QString &value);
// A POSIX sh single-quoted literal: the value between single quotes, each inner quote as '\''.
QString shellQuoted(const QString &value);

QString windowsWrapperScript(const QString &engine, const QString &config, const QString &ctrl,
                             const QString &appPid, const QString &log);
QString posixWrapperScript(const QString &engine, const QString &config, const QString &ctrl,
                           const QString &appPid, const QString &log);

} // namespace zelvo
