#pragma once

// Connect actions: every connect and disconnect made by the user passes the ad gate, which on
// this platform shows no ad; it logs its decision, stops a running tunnel before switching, and
// calls the VPN controller.

#include "library/ConfigEntry.h"
#include "tunnel/VpnController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace zelvo {

// The config selected on the connect screen, for entry points other than that screen.
struct SelectedConnect {
    QString uri;
    QString remark;
    bool isFree = false;
};

class SelectedConnectState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<SelectedConnect> &value() const { return m_value; }
    void set(std::optional<SelectedConnect> value)
    {
        m_value = std::move(value);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    std::optional<SelectedConnect> m_value;
};

// The ads policy the gate reads. Nothing replaces the defaults on this platform.
struct AdsPolicy {
    bool enabled = false;
    QString unit;
    QString gate;
    bool failOpen = false;
    int sessionLimitMinutes = 0; // passed with a free connect when at least 1
    bool flagFree = false;
    bool flagOwn = false;
    bool useGate = false;
};

enum class AdGatePhase { idle };
struct AdGateState {
    AdGatePhase phase = AdGatePhase::idle;
    QString text;
    bool flag = false;
};

class AdGateController : public QObject
{
    Q_OBJECT
public:
    using PolicyReader = std::function<AdsPolicy()>;
    using FreeConfigsReader = std::function<QList<ConfigEntry>()>; // the current free configs

    AdGateController(VpnController *vpn, PolicyReader policy, FreeConfigsReader freeConfigs, QObject *parent = nullptr);

    const AdGateState &state() const { return m_state; }
    // Whether this platform can show ads: never on desktop.
    static constexpr bool kCanAds = false;

    QCoro::Task<> connectWithAds(ConfigEntry entry, bool isFree);
    QCoro::Task<> connectFree(ConfigEntry entry) { return connectWithAds(std::move(entry), true); }
    QCoro::Task<> disconnectWithAds();
    // Exact text comparison with the free configs.
    bool isFreeUri(const std::optional<QString> &uri) const;

private:
    QPointer<VpnController> m_vpn;
    PolicyReader m_policy;
    FreeConfigsReader m_freeConfigs;
    AdGateState m_state;
};

// What the shared toggle reads from the container.
struct ConnectReads {
    VpnController *vpn = nullptr;
    SelectedConnectState *selected = nullptr;
    AdGateController *gate = nullptr;
};

// The toggle of the tray: disconnect a tunnel that is up or coming up; connect the selected
// config when the tunnel is down; nothing while disconnecting or with nothing selected.
QCoro::Task<> connectOrToggleWith(ConnectReads read);

} // namespace zelvo
