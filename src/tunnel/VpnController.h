#pragma once

// The owner of the tunnel's observable state: turns a config entry into a running tunnel,
// mirrors the core's events into a VpnRuntime record, checks that the internet is reachable
// through the tunnel, and reconnects after a drop.

#include "engine/SingBoxBuilder.h"
#include "library/ConfigEntry.h"
#include "storage/AppSettings.h"
#include "tunnel/VpnCore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class QTimer;

namespace zelvo {

struct VpnRuntime {
    VpnState status = VpnState::disconnected;
    VpnStats stats;
    std::optional<QString> activeRemark;
    std::optional<QString> activeUri;
    std::optional<QString> error;
    std::optional<bool> internetOk;
    bool reconnecting = false;

    // Absent members keep the old value; clearError / clearInternet set those back to nothing.
    struct Change {
        std::optional<VpnState> status = std::nullopt;
        std::optional<VpnStats> stats = std::nullopt;
        std::optional<QString> activeRemark = std::nullopt;
        std::optional<QString> activeUri = std::nullopt;
        std::optional<QString> error = std::nullopt;
        std::optional<bool> internetOk = std::nullopt;
        std::optional<bool> reconnecting = std::nullopt;
        bool clearError = false;
        bool clearInternet = false;
    };
    VpnRuntime copyWith(const Change &change) const;

    // {"status", "uploadTotal", "downloadTotal", "uploadSpeed", "downloadSpeed", "error",
    //  "internetOk", "reconnecting"}: the line the command-line tool prints per change.
    OJson toJson() const;
};

class VpnController : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QUrl probeUrl = defaultProbeUrl();
        std::chrono::milliseconds verifyDelay{1200};      // after reaching connected
        std::chrono::milliseconds verifyRetryDelay{2000}; // before the second probe
        std::chrono::milliseconds probeTimeout{5000};
        QList<std::chrono::milliseconds> reconnectDelays{std::chrono::seconds(2), std::chrono::seconds(5),
                                                         std::chrono::seconds(10), std::chrono::seconds(20)};
        std::chrono::milliseconds switchCheckInterval{150}; // waiting for disconnected ...
        int switchChecks = 30;                              // ... at most this many times
    };
    using SettingsReader = std::function<AppSettings()>;

    VpnController(VpnCore *core, SettingsReader settings, QObject *parent = nullptr);
    VpnController(VpnCore *core, SettingsReader settings, Options options, QObject *parent = nullptr);
    ~VpnController() override;

    const VpnRuntime &runtime() const { return m_runtime; }

    // True when the core's start was issued; false when the start failed before (the reason is
    // in the runtime's error).
    QCoro::Task<bool> connect(ConfigEntry entry, bool ownConfig, int sessionLimitMinutes = 0);
    QCoro::Task<> disconnect();
    QCoro::Task<> switchTo(ConfigEntry entry);
    void relabelActive(QString remark, QString uri);
    // Checks the status until it is disconnected, waiting between checks (bounded).
    QCoro::Task<> waitUntilDisconnected();

    static QUrl defaultProbeUrl();
    // The short text of a failure: a platform failure's message or code, any other failure's
    // text without a leading "Exception:"; "connectFailed" when nothing is left.
    static QString friendly(std::exception_ptr failure);

Q_SIGNALS:
    void runtimeChanged();

private:
    struct Target {
        QList<ConfigEntry> configs; // exactly one
        QString label;
        bool ownConfig = true;
        int sessionLimitMinutes = 0;
    };

    void setRuntime(VpnRuntime next);
    void update(const VpnRuntime::Change &change) { setRuntime(m_runtime.copyWith(change)); }
    void resync();
    QCoro::Task<bool> start();
    void onStatus(const VpnStatus &event);
    void scheduleReconnect();
    void cancelReconnect();
    QCoro::Task<> verifyInternet();
    QCoro::Task<bool> probe204();

    QPointer<VpnCore> m_core;
    SettingsReader m_settings;
    Options m_options;
    VpnRuntime m_runtime;
    std::optional<Target> m_target;
    bool m_wantConnected = false;
    bool m_userStopped = false;
    VpnState m_lastCoreState = VpnState::disconnected;
    QTimer *m_reconnectTimer = nullptr;
    int m_attempts = 0;
    int m_verifySeq = 0;
};

} // namespace zelvo
