#pragma once

#include <QDebug>
#include <QString>

namespace zelvo {

// One diagnostic line on the debug output. The prefix names the subsystem ("[storage] ").
// Never pass secrets, config texts or subscription URLs.
inline void logLine(const QString &line) { qDebug().noquote() << line; }

} // namespace zelvo
