#pragma once

// Latency through the tunnel engine itself: a second, unprivileged engine process runs the ping
// configuration (one outbound or endpoint per config) and is asked, through its local control
// API, for each outbound's delay to a test URL. This measures a real request through the proxy
// protocol, TLS, REALITY and WireGuard handshakes included.
//
// One batch uses the service at a time: it takes the lease, starts the engine with its texts,
// measures, stops the engine and gives the lease back.

#include "latency/PingResult.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>

class QProcess;

namespace zelvo {

class PingService : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QString testHost; // host of the test URL; empty: the build setting
        std::chrono::milliseconds apiWait{6000}; // for the control API after the engine starts
        std::chrono::milliseconds apiStep{200};
        std::chrono::milliseconds probeConnect{800};
        std::chrono::milliseconds probeReply{1000};
        std::chrono::milliseconds queryConnect{2000};
        std::chrono::milliseconds queryReply{7000}; // the engine's own test limit plus 2 s
        int engineTestTimeoutMs = 5000;
        // How long a stopped engine may take to end before it is killed.
        std::chrono::milliseconds stopGrace{3000};
    };

    explicit PingService(QObject *parent = nullptr);
    explicit PingService(Options options, QObject *parent = nullptr);
    ~PingService() override;

    // The process-wide service, created on first use.
    static PingService &instance();

    // Removes the engine configurations in tempDir that runs killed mid-batch left behind (not
    // those of a run still going); the number removed.
    static int removeStaleConfigs(const QString &tempDir);

    // Exclusive use of the service; given back when destroyed.
    class Lease
    {
    public:
        Lease(Lease &&other) noexcept : m_service(std::exchange(other.m_service, nullptr)) {}
        Lease &operator=(Lease &&other) noexcept;
        ~Lease();

    private:
        friend class PingService;
        explicit Lease(PingService *service) : m_service(service) {}
        QPointer<PingService> m_service;
    };
    // Waits for the lease at most maxWait (negative: as long as it takes); nothing when the wait
    // ran out.
    QCoro::Task<std::optional<Lease>> acquire(std::chrono::milliseconds maxWait);
    bool isLeased() const { return m_leased; }

    // Starts an engine for the texts (stopping any earlier one first); true once its control
    // API answers.
    QCoro::Task<bool> start(QStringList texts);
    // Ends the engine (it has exited when this returns) and forgets the batch.
    QCoro::Task<> stop();

    std::optional<QString> tagFor(qsizetype i) const;
    QCoro::Task<std::optional<int>> delay(qsizetype i);
    QCoro::Task<PingResult> delayResult(qsizetype i);

    std::optional<quint16> port() const { return m_port; }
    // The test URL of a position: "https://HOST/generate_204" for xhttp transports,
    // "HTTP://HOST/generate_204" for everything else.
    QString testUrl(bool https) const;
    // The engine configuration file of the running engine ("" when none).
    QString configFile() const;

    // The engine process of one start.
    class EngineProcess;

    // One delay query to a control API.
    struct Query {
        quint16 port = 0;
        QString tag;
        QString testUrl;
        QString secret;
        int engineTestTimeoutMs = 5000;
        std::chrono::milliseconds connectLimit{2000};
        std::chrono::milliseconds replyLimit{7000};
    };
    static QCoro::Task<PingResult> queryDelay(Query query);

Q_SIGNALS:
    void released();

private:
    QCoro::Task<bool> waitClashApi();
    static QCoro::Task<bool> clashUp(quint16 port, QString secret, std::chrono::milliseconds connectLimit,
                                     std::chrono::milliseconds replyLimit);
    void release();

    Options m_options;
    std::optional<quint16> m_port;
    QList<std::optional<QString>> m_tags;
    QSet<qsizetype> m_wireguardIdx;
    QSet<qsizetype> m_warmedIdx;
    QSet<qsizetype> m_xhttpIdx;
    QString m_secret;
    std::unique_ptr<EngineProcess> m_core;
    bool m_leased = false;
};

} // namespace zelvo
