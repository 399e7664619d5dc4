#pragma once

// The two documents handed to the tunnel engine: the tunnel configuration for one profile and
// the user's settings, and the ping configuration that measures many profiles at once.

#include "profiles/ProxyProfile.h"
#include "storage/AppSettings.h"

#include <QList>
#include <optional>

namespace zelvo {

struct SplitTunnel {
    SplitMode mode = SplitMode::off;
    QStringList packages;
};

struct BuildOptions {
    QString remoteDns = QStringLiteral("https://1.1.1.1/dns-query");
    QString localDns = QStringLiteral("1.1.1.1");
    SplitTunnel split;
    bool ipv6 = false;
    QString logLevel = QStringLiteral("info");
    RoutingMode routingMode = RoutingMode::global;
    bool strictRoute = false;
    QString stack = QStringLiteral("gvisor");
    int mtu = 0;
    bool mux = false;
    QString muxProtocol = QStringLiteral("h2mux");
    bool fragment = false;
    bool fakeDns = false;

    // The options of a connection made with these settings; read at each start.
    static BuildOptions fromSettings(const AppSettings &settings);
};

class SingBoxBuilder
{
public:
    struct Environment {
        QString ruleSetBaseUrl; // before "/geosite-ir.srs"
        bool appleBuild = false;
        static Environment fromBuild(); // the build settings
    };

    // Control addresses: the tunnel engine's (added by the tunnel core) and the ping engine's.
    static constexpr const char *kTunnelController = "127.0.0.1:19090";
    static constexpr const char *kPingController = "127.0.0.1:28266";

    static OJson build(const BuildOptions &options, const ProxyProfile &profile,
                       const Environment &env = Environment::fromBuild());
    // {"config": ..., "tags": [...]}: one tag per input position, null where the profile is
    // absent or has no server and port.
    static OJson buildPing(const QList<std::optional<ProxyProfile>> &profiles);

    // Pieces, exposed for tests.
    static OJson dnsServer(const QString &tag, const QString &address, const QString &detour);
    static bool isIp(const QString &text);
    static OJson remoteRuleSet(const QString &tag, const Environment &env);
};

} // namespace zelvo
