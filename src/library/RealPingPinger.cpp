/*
 * Forwards batch and single latency tests to the RealPing it holds, and copies a single test's
 * delay and error into the controller's result type.
 */
#include "library/RealPingPinger.h"

namespace zelvo {

QCoro::Task<> RealPingPinger::pingBatch(QStringList texts, OnResult onResult, ShouldCancel shouldCancel)
{
    co_await m_ping.pingBatch(std::move(texts), std::move(onResult), std::move(shouldCancel));
}

QCoro::Task<ConfigPinger::Result> RealPingPinger::pingOne(QString text)
{
    const PingResult result = co_await m_ping.pingOne(std::move(text));
    co_return Result{result.delay, result.error};
}

} // namespace zelvo
