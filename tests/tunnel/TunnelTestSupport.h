#pragma once

// Helpers shared by the tunnel tests: the engine stand-in, free loopback ports, process checks.

#include "fixtures/TestHelpers.h"
#include "tunnel/VpnCore.h"
#include "util/Json.h"

#include <QDir>

#include <QFile>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <csignal>

namespace zelvo::test {

inline QString standinPath() { return builtExecutable(QStringLiteral("engine-standin")); }

inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

inline qint64 pidFromFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// Records every status event of a core.
class StatusLog : public QObject
{
public:
    explicit StatusLog(VpnCore *core)
    {
        connect(core, &VpnCore::status, this, [this](const VpnStatus &s) { events.append(s); });
    }
    QList<VpnStatus> events;
    std::optional<VpnStatus> last() const { return events.isEmpty() ? std::nullopt : std::optional(events.last()); }
    bool lastIs(VpnState state) const { return !events.isEmpty() && events.last().state == state; }
};

} // namespace zelvo::test
