#pragma once

// The tunnel run by the tunnel service: the client side of its socket protocol, and the core
// that runs the tunnel through the service when one answers and locally when none does.

#include "service/ServiceProtocol.h"
#include "tunnel/VpnCore.h"

#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>

class QLocalSocket;

namespace zelvo {

class DesktopVpnCore;

// A VpnCore whose engine the tunnel service runs. The connection that started the tunnel is kept
// open for the life of the tunnel: the service stops the engine once it closes.
class ServiceVpnCore : public VpnCore
{
    Q_OBJECT
public:
    struct Options {
        QString socketPath = service::clientSocketPath();
        // For connecting and the service's hello. Without a service the connect fails at once;
        // a service that is there but busy (starting, a loaded machine) is given a moment.
        std::chrono::milliseconds answerLimit{2000};
        std::chrono::milliseconds stopBound{15000}; // longest wait for the service to report the tunnel down
    };

    explicit ServiceVpnCore(QObject *parent = nullptr);
    explicit ServiceVpnCore(Options options, QObject *parent = nullptr);
    ~ServiceVpnCore() override;

    VpnState query() const override { return m_state; }
    QCoro::Task<> start(QString configJson, bool ownConfig, int sessionLimitMinutes) override;
    QCoro::Task<> stop() override;

    // Connects to the service and exchanges hellos, unless connected already: true when the
    // service answered within the answer limit. The connection stays open for a start.
    QCoro::Task<bool> open();
    bool isOpen() const;
    QString socketPath() const { return m_options.socketPath; }
    // The service's words for the last error it sent ("the tunnel is in use by another user").
    QString lastServiceError() const { return m_lastServiceError; }

private:
    void emitStatus(VpnState state, std::optional<QString> message = std::nullopt, VpnStats stats = {});
    void onReadyRead();
    void onFrame(const OJson &frame);
    void onConnectionLost(const QString &why);
    void closeConnection();

    Options m_options;
    VpnState m_state = VpnState::disconnected;
    QPointer<QLocalSocket> m_socket;
    service::FrameReader m_reader;
    bool m_ready = false;       // hellos exchanged on m_socket
    bool m_started = false;     // a start was sent on this connection: its status frames are ours
    bool m_awaitingStart = false; // a start was sent and the service has not taken it up yet
    bool m_stopping = false;
    bool m_serviceDown = false; // the service reported the tunnel down (or the connection went)
    QString m_lastServiceError;
    quint64 m_seq = 0; // a newer start or stop makes older asynchronous work stale
};

// Runs the tunnel through the tunnel service when it answers at connect time, else with the
// local desktop core (root, the engine's file capabilities or pkexec). The choice is made anew
// for each start while no tunnel runs, so a service started after the app is used.
class AutoVpnCore : public VpnCore
{
    Q_OBJECT
public:
    explicit AutoVpnCore(QObject *parent = nullptr);
    AutoVpnCore(ServiceVpnCore::Options serviceOptions, QObject *parent = nullptr);
    ~AutoVpnCore() override;

    VpnState query() const override;
    QCoro::Task<> start(QString configJson, bool ownConfig, int sessionLimitMinutes) override;
    QCoro::Task<> stop() override;

    // "service" or "local" for the path of the latest start; empty before the first.
    QString via() const { return m_via; }

private:
    void use(VpnCore *core);
    DesktopVpnCore *local();

    std::unique_ptr<ServiceVpnCore> m_service;
    std::unique_ptr<DesktopVpnCore> m_local;
    QPointer<VpnCore> m_active;
    QString m_via;
    quint64 m_seq = 0; // a stop or a newer start makes a start still choosing its path stale
};

} // namespace zelvo
