#pragma once

// The configs controller's latency tester over RealPing: the engine ping service, with direct
// handshake and TCP measurements when it cannot start.

#include "latency/RealPing.h"
#include "library/ConfigsController.h"

namespace zelvo {

class RealPingPinger final : public ConfigPinger
{
public:
    RealPingPinger() = default; // the process-wide engine ping service
    explicit RealPingPinger(RealPing ping) : m_ping(std::move(ping)) {}

    QCoro::Task<> pingBatch(QStringList texts, OnResult onResult, ShouldCancel shouldCancel) override;
    QCoro::Task<Result> pingOne(QString text) override;

private:
    RealPing m_ping;
};

} // namespace zelvo
