#pragma once

// Latency of stored config texts, one at a time or in batches. The engine ping service measures
// a real request through each proxy; when it cannot start, or a text has no place in it, the
// server itself is measured: a WebSocket upgrade handshake for WebSocket and HTTP-upgrade
// transports, a TCP connect for everything else.

#include "latency/PingResult.h"
#include "profiles/ProxyProfile.h"

#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

namespace zelvo {

class PingService;

class RealPing
{
public:
    struct Options {
        int maxWorkers = 10; // measurements of one batch in flight at once
        std::chrono::milliseconds tcpConnect{3000};
        std::chrono::milliseconds wsConnect{6000};
        std::chrono::milliseconds wsTls{6000};
        std::chrono::milliseconds wsAnswer{6000};
        // How long a single measurement waits for a batch that holds the engine ping service
        // before it measures the server directly instead.
        std::chrono::milliseconds serviceWait{7000};
        QList<QSslCertificate> caCertificates; // trusted for TLS handshakes; empty: the system's
    };

    using Latencies = QList<std::optional<int>>;
    using OnResult = std::function<void(int index, std::optional<int> latency)>;
    using ShouldCancel = std::function<bool()>;

    // Measures through the process-wide engine ping service.
    RealPing();
    // Measures through the given service (none: direct measurements only); it must outlive
    // every measurement started here.
    explicit RealPing(PingService *service);
    RealPing(PingService *service, Options options);

    // One latency per text, in order; onResult(i, latency) as each is known. shouldCancel is
    // asked before each new measurement; positions never reached stay absent and unreported.
    QCoro::Task<Latencies> pingBatch(QStringList texts, OnResult onResult = {}, ShouldCancel shouldCancel = {}) const;
    QCoro::Task<PingResult> pingOne(QString text) const;
    // Direct measurements of the server a text names.
    QCoro::Task<PingResult> pingConfigResult(QString text) const;
    QCoro::Task<std::optional<int>> pingConfig(QString text) const;
    // A batch of direct measurements, with the same worker scheme as pingBatch.
    QCoro::Task<Latencies> handshakeBatch(QStringList texts, OnResult onResult = {}, ShouldCancel shouldCancel = {}) const;
    QCoro::Task<PingResult> wsHandshake(ProxyProfile profile) const;

    // Workers a batch of n texts runs.
    int workerCount(qsizetype n) const;

    struct Context {
        Options options;
        QPointer<PingService> service;
    };

private:
    std::shared_ptr<const Context> m_context;
};

} // namespace zelvo
