/*
 * Routes connect and disconnect requests to the VPN controller, telling free configurations from
 * the user's own. The toggle reads the current status and either disconnects, does nothing or
 * connects the selected entry. The ad policy is read anew for each request; here it supplies the
 * session limit and the logged values, and no ad is shown.
 */
#include "tunnel/AdGate.h"

#include "util/Log.h"

namespace zelvo {

namespace {
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
// Lets the log tell whether an identifier is configured without printing it.
QString setOrDash(const QString &s) { return s.isEmpty() ? QStringLiteral("-") : QStringLiteral("set"); }
} // namespace

AdGateController::AdGateController(VpnController *vpn, PolicyReader policy, FreeConfigsReader freeConfigs, QObject *parent)
    : QObject(parent)
    , m_vpn(vpn)
    , m_policy(std::move(policy))
    , m_freeConfigs(std::move(freeConfigs))
{
}

bool AdGateController::isFreeUri(const std::optional<QString> &uri) const
{
    // A missing or empty address, or no reader for the free list, counts as not free.
    if (!uri || uri->isEmpty() || !m_freeConfigs)
        return false;
    const QList<ConfigEntry> free = m_freeConfigs();
    return std::any_of(free.cbegin(), free.cend(), [&uri](const ConfigEntry &e) { return e.uri == *uri; });
}

QCoro::Task<> AdGateController::connectWithAds(ConfigEntry entry, bool isFree)
{
    const AdsPolicy policy = m_policy();
    logLine(QStringLiteral("[adgate] run isFree=%1 canAds=%2 (enabled=%3 unit=%4) wantPre=%5 wantPost=%6 useGate=%7 gate=%8 failOpen=%9")
                .arg(flag(isFree), flag(kCanAds), flag(policy.enabled), setOrDash(policy.unit), flag(false), flag(false),
                     flag(policy.useGate), setOrDash(policy.gate), flag(policy.failOpen)));
    // Only free sessions get a limit: 30 in the policy gives 30 for a free entry and 0 for the
    // user's own. A policy value below 1 also gives 0.
    const int limit = isFree && policy.sessionLimitMinutes >= 1 ? policy.sessionLimitMinutes : 0;
    QPointer<VpnController> vpn = m_vpn;
    if (!vpn)
        co_return;
    const VpnState status = vpn->runtime().status;
    // A session that is up, starting or stopping is ended and waited for first, so that connect
    // does not overlap it. The controller may be destroyed during each wait, so the pointer is
    // tested after each.
    if (status == VpnState::connected || status == VpnState::connecting || status == VpnState::disconnecting) {
        co_await vpn->disconnect();
        if (!vpn)
            co_return;
        co_await vpn->waitUntilDisconnected();
        if (!vpn)
            co_return;
    }
    co_await vpn->connect(std::move(entry), !isFree, limit);
}

QCoro::Task<> AdGateController::disconnectWithAds()
{
    QPointer<VpnController> vpn = m_vpn;
    if (!vpn)
        co_return;
    const AdsPolicy policy = m_policy();
    // Looked up before disconnecting, while the runtime still names the active address; the result
    // only goes into the log.
    const bool free = isFreeUri(vpn->runtime().activeUri);
    logLine(QStringLiteral("[adgate] disconnect isFree=%1 wantAd=%2 canAds=%3 selfRouted=%4 flag=%5")
                .arg(flag(free), flag(false), flag(kCanAds), flag(false), flag(free ? policy.flagFree : policy.flagOwn)));
    co_await vpn->disconnect();
}

QCoro::Task<> connectOrToggleWith(ConnectReads read)
{
    if (!read.vpn || !read.gate)
        co_return;
    switch (read.vpn->runtime().status) {
    case VpnState::connected:
    case VpnState::connecting:
        co_await read.gate->disconnectWithAds();
        co_return;
    // A request during disconnecting is dropped, not queued; the user has to ask again.
    case VpnState::disconnecting:
        co_return;
    case VpnState::disconnected:
    case VpnState::error:
        break;
    }
    const std::optional<SelectedConnect> selected = read.selected ? read.selected->value() : std::nullopt;
    // With nothing selected the request ends quietly, without an error.
    if (!selected)
        co_return;
    ConfigEntry entry(selected->remark, selected->uri);
    if (selected->isFree)
        co_await read.gate->connectFree(std::move(entry));
    else
        co_await read.gate->connectWithAds(std::move(entry), false);
}

} // namespace zelvo
