/*
 * Turns a profile and the user's options into the JSON configuration the engine starts with, and a
 * list of profiles into a second, smaller one for measuring them. Profiles are converted elsewhere
 * into outbounds or endpoints; the code here sorts them into the right array, tags them, and adds
 * the DNS, tun and routing sections around them. Those sections refer to each other by tag alone,
 * so "proxy", "direct", "local-dns" and the rule set names must stay the same wherever they
 * appear. Nothing is stored between calls.
 */
#include "engine/SingBoxBuilder.h"

#include "engine/SingBoxOutbound.h"
#include "zelvo_build_settings.h"

#include <QRegularExpression>

namespace zelvo {

namespace {

// The whole text has to be a number: "443" gives 443, while "" and "443x" give nothing, and
// dnsServer() then writes no port.
std::optional<int> decimalPort(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? std::optional(v) : std::nullopt;
}

// Dialling directly is expressed by the absence of the key, so "direct" is never written as a
// detour.
void addDetour(OJson &o, const QString &tag)
{
    if (tag != QLatin1String("direct"))
        o["detour"] = tag.toStdString();
}

QStringList domainsOf(const QList<const ProxyProfile *> &profiles)
{
    QStringList out;
    for (const ProxyProfile *p : profiles) {
        if (!p->server.isEmpty() && !out.contains(p->server))
            out << p->server;
    }
    return out;
}

OJson toArray(const QStringList &list)
{
    OJson a = OJson::array();
    for (const QString &s : list)
        a.push_back(s.toStdString());
    return a;
}

OJson assemble(const OJson &endpoints, const BuildOptions &o, const OJson &outbounds, const QStringList &domains,
               const SingBoxBuilder::Environment &env)
{
    // On an Apple build smart routing is treated as global. This one flag guards the DNS rule, the
    // route rule and the rule set definitions together, because a rule naming an undefined rule
    // set makes the engine refuse the configuration.
    const bool smart = o.routingMode == RoutingMode::smart && !env.appleBuild;

    OJson servers = OJson::array();
    servers.push_back(SingBoxBuilder::dnsServer(QStringLiteral("proxy-dns"), o.remoteDns, QStringLiteral("proxy")));
    servers.push_back(SingBoxBuilder::dnsServer(QStringLiteral("local-dns"), o.localDns, QStringLiteral("direct")));
    OJson dnsRules = OJson::array();
    QStringList names;
    for (const QString &d : domains) {
        if (!SingBoxBuilder::isIp(d))
            names << d;
    }
    // The proxy's own host name must be resolved outside the tunnel: asking proxy-dns would need
    // the very connection that is waiting for the answer. IP addresses need no lookup, so without
    // names the rule is left out.
    if (!names.isEmpty())
        dnsRules.push_back(OJson{{"domain", toArray(names)}, {"server", "local-dns"}});
    if (smart)
        dnsRules.push_back(OJson{{"rule_set", "geosite-ir"}, {"server", "local-dns"}});
    // The fake-address rule has to come last, since the first matching DNS rule decides. The
    // proxy's server and, in smart mode, the geosite-ir names thus still get real addresses. Only
    // A and AAAA queries are faked; other types fall through to "final".
    if (o.fakeDns) {
        OJson fake = OJson::object();
        fake["tag"] = "fake-dns";
        fake["type"] = "fakeip";
        fake["inet4_range"] = "198.18.0.0/15";
        if (o.ipv6)
            fake["inet6_range"] = "fc00::/18";
        servers.push_back(std::move(fake));
        dnsRules.push_back(OJson{{"query_type", OJson::array({"A", "AAAA"})}, {"server", "fake-dns"}});
    }
    OJson dns = OJson::object();
    dns["servers"] = std::move(servers);
    dns["rules"] = std::move(dnsRules);
    dns["final"] = "proxy-dns";
    dns["strategy"] = o.ipv6 ? "prefer_ipv4" : "ipv4_only";
    dns["independent_cache"] = true;

    OJson tun = OJson::object();
    tun["type"] = "tun";
    tun["tag"] = "tun-in";
    // Both address families are assigned whatever o.ipv6 says; that option only changes the DNS
    // strategy and the fake IPv6 range.
    tun["address"] = OJson::array({"172.19.0.1/30", "fdfe:dcba:9876::1/126"});
    tun["auto_route"] = true;
    tun["strict_route"] = o.strictRoute;
    tun["stack"] = o.stack.toStdString();
    // 0 means unset and leaves the size to the engine.
    if (o.mtu > 0)
        tun["mtu"] = o.mtu;
    // An empty package list writes neither key, even in include mode, so split tunnelling has no
    // effect until a package is chosen.
    if (!o.split.packages.isEmpty()) {
        if (o.split.mode == SplitMode::include)
            tun["include_package"] = toArray(o.split.packages);
        else if (o.split.mode == SplitMode::exclude)
            tun["exclude_package"] = toArray(o.split.packages);
    }

    OJson rules = OJson::array();
    // The order matters: sniffing must run first, because the next rule matches on the protocol it
    // detects. DNS is hijacked before the private-address rule, so a query to a router's address
    // is still answered by the DNS section and not sent out directly.
    rules.push_back(OJson{{"action", "sniff"}});
    rules.push_back(OJson{{"protocol", "dns"}, {"action", "hijack-dns"}});
    rules.push_back(OJson{{"ip_is_private", true}, {"outbound", "direct"}});
    if (smart)
        rules.push_back(OJson{{"rule_set", OJson::array({"geosite-ir", "geoip-ir"})}, {"outbound", "direct"}});
    OJson route = OJson::object();
    route["rules"] = std::move(rules);
    route["final"] = "proxy";
    route["auto_detect_interface"] = true;
    route["default_domain_resolver"] = OJson{{"server", "local-dns"}};
    if (smart)
        route["rule_set"] = OJson::array({SingBoxBuilder::remoteRuleSet(QStringLiteral("geosite-ir"), env),
                                          SingBoxBuilder::remoteRuleSet(QStringLiteral("geoip-ir"), env)});

    OJson doc = OJson::object();
    doc["log"] = OJson{{"level", o.logLevel.toStdString()}, {"timestamp", true}};
    doc["dns"] = std::move(dns);
    doc["inbounds"] = OJson::array({std::move(tun)});
    doc["outbounds"] = outbounds;
    if (!endpoints.empty())
        doc["endpoints"] = endpoints;
    doc["route"] = std::move(route);
    return doc;
}

// A WireGuard profile that carries a raw outbound counts as an ordinary outbound. This must match
// toSingBoxOutbound(), which copies a raw outbound but throws for any other WireGuard profile.
bool isEndpointProfile(const ProxyProfile &p) { return p.type == ProxyType::wireguard && !p.rawOutbound; }

} // namespace

BuildOptions BuildOptions::fromSettings(const AppSettings &s)
{
    BuildOptions o;
    o.remoteDns = s.remoteDns();
    o.localDns = s.tunnelDns;
    o.split = SplitTunnel{s.splitMode, s.splitPackages};
    o.ipv6 = s.ipv6;
    o.logLevel = QStringLiteral("info");
    o.routingMode = s.routingMode;
    // The kill switch has no key of its own in the configuration; it takes effect as the tun's
    // strict_route.
    o.strictRoute = s.killSwitch;
    o.stack = s.tunStack;
    o.mtu = s.mtu;
    o.mux = s.enableMux;
    o.muxProtocol = s.muxProtocol;
    o.fragment = s.enableFragment;
    o.fakeDns = s.enableFakedns;
    return o;
}

SingBoxBuilder::Environment SingBoxBuilder::Environment::fromBuild()
{
    return Environment{QString::fromUtf8(build::kRuleSetBaseUrl), build::kAppleBuild};
}

bool SingBoxBuilder::isIp(const QString &text)
{
    if (text.contains(QLatin1Char(':')))
        return true;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int v = part.toInt(&ok, 10);
        if (!ok || v < 0 || v > 255)
            return false;
    }
    return true;
}

OJson SingBoxBuilder::dnsServer(const QString &tag, const QString &address, const QString &detour)
{
    const QString a = address.trimmed();
    OJson o = OJson::object();
    o["tag"] = tag.toStdString();
    if (a.isEmpty() || a == QLatin1String("local")) {
        o["type"] = "local";
        return o;
    }
    if (a == QLatin1String("fakeip")) {
        o["type"] = "fakeip";
        return o;
    }
    static const QRegularExpression schemeRe(QStringLiteral("^([A-Za-z0-9]+)://(.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString type = QStringLiteral("udp");
    QString rest = a;
    if (const auto m = schemeRe.match(a); m.hasMatch()) {
        const QString scheme = m.captured(1).toLower();
        // Whatever follows the scheme is ignored here, as no server address is written for DHCP.
        if (scheme == QLatin1String("dhcp")) {
            o["type"] = "dhcp";
            addDetour(o, detour);
            return o;
        }
        static const QHash<QString, QString> types = {
            {QStringLiteral("https"), QStringLiteral("https")}, {QStringLiteral("h3"), QStringLiteral("h3")},
            {QStringLiteral("http3"), QStringLiteral("h3")},    {QStringLiteral("tls"), QStringLiteral("tls")},
            {QStringLiteral("quic"), QStringLiteral("quic")},   {QStringLiteral("tcp"), QStringLiteral("tcp")},
            {QStringLiteral("udp"), QStringLiteral("udp")}};
        // An unknown scheme falls back to UDP, but its prefix is still cut off.
        type = types.value(scheme, QStringLiteral("udp"));
        rest = m.captured(2);
    }

    std::optional<QString> path;
    // The path goes first, so that a colon inside it can't be taken for the port separator. A lone
    // "/" counts as no path.
    if (const int slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
        const QString p = rest.mid(slash);
        if (p != QLatin1String("/"))
            path = p;
        rest = rest.left(slash);
    }

    QString server = rest;
    std::optional<int> port;
    if (rest.startsWith(QLatin1Char('['))) {
        const int close = rest.indexOf(QLatin1Char(']'), 1);
        if (close > 0) {
            // The brackets are dropped: "[::1]:53" gives server "::1" and port 53. Without a
            // closing bracket the text stays whole as the server.
            server = rest.mid(1, close - 1);
            if (rest.mid(close + 1, 1) == QLatin1String(":"))
                port = decimalPort(rest.mid(close + 2));
        }
    } else if (rest.count(QLatin1Char(':')) == 1 && !rest.startsWith(QLatin1Char(':'))) {
        // Exactly one colon separates host and port. With two or more the text is taken as a bare
        // IPv6 address and kept whole.
        const int colon = rest.indexOf(QLatin1Char(':'));
        server = rest.left(colon);
        port = decimalPort(rest.mid(colon + 1));
    }

    o["type"] = type.toStdString();
    o["server"] = server.toStdString();
    if (port)
        o["server_port"] = *port;
    if (path && (type == QLatin1String("https") || type == QLatin1String("h3")))
        o["path"] = path->toStdString();
    // A server given by name must itself be looked up first. local-dns is exempt because it would
    // be told to resolve its own name through itself.
    if (!isIp(server) && tag != QLatin1String("local-dns"))
        o["domain_resolver"] = "local-dns";
    addDetour(o, detour);
    return o;
}

OJson SingBoxBuilder::remoteRuleSet(const QString &tag, const Environment &env)
{
    OJson r = OJson::object();
    r["type"] = "remote";
    r["tag"] = tag.toStdString();
    r["format"] = "binary";
    // Both values go into one arg() call, so a percent sequence in the base URL isn't mistaken for
    // a place marker.
    r["url"] = QStringLiteral("%1/%2.srs").arg(env.ruleSetBaseUrl, tag).toStdString();
    r["download_detour"] = "proxy";
    r["update_interval"] = "7d";
    return r;
}

OJson SingBoxBuilder::build(const BuildOptions &options, const ProxyProfile &profile, const Environment &env)
{
    OJson endpoints = OJson::array();
    OJson outbounds = OJson::array();
    // Either branch uses the tag "proxy", which the DNS detour, the final route and the rule set
    // downloads point to. Fragment and mux apply to outbounds only.
    if (isEndpointProfile(profile))
        endpoints.push_back(toSingBoxEndpoint(profile, QStringLiteral("proxy")));
    else
        outbounds.push_back(toSingBoxOutbound(profile, QStringLiteral("proxy"), options.fragment, options.mux,
                                              options.muxProtocol));
    outbounds.push_back(OJson{{"type", "direct"}, {"tag", "direct"}});
    return assemble(endpoints, options, outbounds, domainsOf({&profile}), env);
}

OJson SingBoxBuilder::buildPing(const QList<std::optional<ProxyProfile>> &profiles)
{
    OJson tags = OJson::array();
    OJson outbounds = OJson::array();
    OJson endpoints = OJson::array();
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        const auto &p = profiles[i];
        // A skipped profile still takes a place in tags, so callers can match results by index:
        // with an unusable second of three, tags is ["out_0", null, "out_2"].
        if (!p || p->server.isEmpty() || p->port <= 0) {
            tags.push_back(nullptr);
            continue;
        }
        const QString tag = QStringLiteral("out_%1").arg(i);
        tags.push_back(tag.toStdString());
        if (isEndpointProfile(*p))
            endpoints.push_back(toSingBoxEndpoint(*p, tag));
        else
            outbounds.push_back(toSingBoxOutbound(*p, tag));
    }
    outbounds.push_back(OJson{{"type", "direct"}, {"tag", "direct"}});

    OJson dns = OJson::object();
    dns["servers"] = OJson::array({dnsServer(QStringLiteral("local-dns"), QStringLiteral("1.1.1.1"), QStringLiteral("direct"))});
    dns["final"] = "local-dns";
    dns["strategy"] = "ipv4_only";
    // This configuration has no inbounds, so it captures no traffic; the engine is reached only
    // through the control address below.
    OJson config = OJson::object();
    config["log"] = OJson{{"level", "warn"}, {"timestamp", true}};
    config["dns"] = std::move(dns);
    config["outbounds"] = std::move(outbounds);
    if (!endpoints.empty())
        config["endpoints"] = std::move(endpoints);
    config["route"] = OJson{{"default_domain_resolver", OJson{{"server", "local-dns"}}}};
    config["experimental"] = OJson{{"clash_api", OJson{{"external_controller", kPingController}}}};

    OJson out = OJson::object();
    out["config"] = std::move(config);
    out["tags"] = std::move(tags);
    return out;
}

} // namespace zelvo
