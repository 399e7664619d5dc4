#pragma once

// Latency as the time a TCP connection to the server takes to open.

#include "latency/PingResult.h"

#include <QCoro/QCoroTask>
#include <chrono>

namespace zelvo {

class Tcping
{
public:
    static constexpr std::chrono::milliseconds kConnectLimit{3000};

    // {delay} of a TCP connect, or {error} with the failure's text.
    static QCoro::Task<PingResult> pingResult(QString host, qint64 port,
                                              std::chrono::milliseconds connectLimit = kConnectLimit);
    static QCoro::Task<std::optional<int>> ping(QString host, qint64 port,
                                                std::chrono::milliseconds connectLimit = kConnectLimit);
    // Absent when the text does not parse or names no server or no usable port.
    static QCoro::Task<std::optional<int>> pingConfig(QString text,
                                                      std::chrono::milliseconds connectLimit = kConnectLimit);
};

} // namespace zelvo
