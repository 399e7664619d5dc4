/*
 * Converts one profile into the JSON object the engine expects for it: an outbound for most types,
 * an endpoint for WireGuard. Shared helpers build the TLS, transport and multiplex parts as
 * optional values, and a switch over the type decides which of them go in and which are required.
 * Optional profile fields that are missing are mostly left out rather than written as null or
 * empty, so the engine's defaults apply. The functions only read the profile and keep no state.
 */
#include "engine/SingBoxOutbound.h"

namespace zelvo {

namespace {

bool nonEmpty(const std::optional<QString> &s) { return s && !s->isEmpty(); }
// Missing and empty become the same empty string, so required keys such as "uuid" are written even
// when the profile lacks them.
std::string str(const std::optional<QString> &s) { return s ? s->toStdString() : std::string(); }

OJson stringList(const QStringList &list)
{
    OJson a = OJson::array();
    for (const QString &s : list)
        a.push_back(s.toStdString());
    return a;
}

// "enabled", then the server name, "insecure" and ALPN when the profile has them.
OJson commonTls(const ProxyProfile &p)
{
    OJson t = OJson::object();
    t["enabled"] = true;
    if (nonEmpty(p.sni))
        t["server_name"] = p.sni->toStdString();
    if (p.allowInsecure)
        t["insecure"] = true;
    if (!p.alpn.isEmpty())
        t["alpn"] = stringList(p.alpn);
    return t;
}

// The "tls" object of types that always carry one, when the profile has no TLS of its own.
OJson reducedTls(const ProxyProfile &p)
{
    // Reached only when outbound::tls() gave nothing, so fragment, uTLS and Reality play no part
    // here. Trojan differs from the other types in two ways: its ALPN list isn't written, and a
    // server name that is set but empty is.
    if (p.type != ProxyType::trojan)
        return commonTls(p);
    OJson t = OJson::object();
    t["enabled"] = true;
    if (p.sni) // even when empty
        t["server_name"] = p.sni->toStdString();
    if (p.allowInsecure)
        t["insecure"] = true;
    return t;
}

// A missing value leaves the key out altogether instead of writing null.
void putIf(OJson &o, const char *key, const std::optional<OJson> &value)
{
    if (value)
        o[key] = *value;
}

} // namespace

namespace outbound {

// Either field alone is enough, and each is written only when present.
bool isReality(const ProxyProfile &p) { return nonEmpty(p.publicKey) || nonEmpty(p.shortId); }

std::optional<OJson> tls(const ProxyProfile &p, bool fragment)
{
    const bool reality = isReality(p);
    // Reality implies TLS, so its fields switch TLS on even when the profile's own flag is off.
    if (!p.tls && !reality)
        return std::nullopt;
    OJson t = commonTls(p);
    if (fragment)
        t["fragment"] = true;
    // Reality can't work in the engine without uTLS, so a profile with no fingerprint gets
    // "chrome". Plain TLS without a fingerprint gets no "utls" object.
    if (nonEmpty(p.fingerprint))
        t["utls"] = OJson{{"enabled", true}, {"fingerprint", p.fingerprint->toStdString()}};
    else if (reality)
        t["utls"] = OJson{{"enabled", true}, {"fingerprint", "chrome"}};
    if (reality) {
        OJson r = OJson::object();
        r["enabled"] = true;
        if (nonEmpty(p.publicKey))
            r["public_key"] = p.publicKey->toStdString();
        if (nonEmpty(p.shortId))
            r["short_id"] = p.shortId->toStdString();
        t["reality"] = std::move(r);
    }
    return t;
}

// The host goes to a different place for each network: a "Host" header for ws, a plain string for
// httpupgrade and xhttp, a list for http. Any network not named here, plain TCP included, gives no
// transport object.
std::optional<OJson> transport(const ProxyProfile &p)
{
    const QString &n = p.network;
    OJson t = OJson::object();
    if (n == QLatin1String("ws")) {
        t["type"] = "ws";
        if (nonEmpty(p.path))
            t["path"] = str(p.path);
        if (nonEmpty(p.host))
            t["headers"] = OJson{{"Host", str(p.host)}};
    } else if (n == QLatin1String("httpupgrade")) {
        t["type"] = "httpupgrade";
        if (nonEmpty(p.path))
            t["path"] = str(p.path);
        if (nonEmpty(p.host))
            t["host"] = str(p.host);
    } else if (n == QLatin1String("grpc")) {
        t["type"] = "grpc";
        if (nonEmpty(p.serviceName))
            t["service_name"] = str(p.serviceName);
    } else if (n == QLatin1String("http")) {
        t["type"] = "http";
        if (nonEmpty(p.host))
            t["host"] = OJson::array({str(p.host)});
        if (nonEmpty(p.path))
            t["path"] = str(p.path);
    } else if (n == QLatin1String("xhttp")) {
        t["type"] = "xhttp";
        if (nonEmpty(p.path))
            t["path"] = str(p.path);
        if (nonEmpty(p.host))
            t["host"] = str(p.host);
        if (nonEmpty(p.mode))
            t["mode"] = str(p.mode);
    } else {
        return std::nullopt;
    }
    return t;
}

OJson multiplex(const QString &protocol)
{
    static const QStringList known = {QStringLiteral("h2mux"), QStringLiteral("smux"), QStringLiteral("yamux")};
    OJson m = OJson::object();
    m["enabled"] = true;
    // An unknown or empty protocol becomes h2mux rather than reaching the engine, which would
    // reject it.
    m["protocol"] = known.contains(protocol) ? protocol.toStdString() : std::string("h2mux");
    m["max_streams"] = 8;
    return m;
}

QString asPrefix(const QString &address)
{
    const QString a = address.trimmed();
    if (a.isEmpty() || a.contains(QLatin1Char('/')))
        return a;
    return a + (a.contains(QLatin1Char(':')) ? QStringLiteral("/128") : QStringLiteral("/32"));
}

} // namespace outbound

OJson toSingBoxOutbound(const ProxyProfile &p, const QString &tag, bool fragment, bool mux, const QString &muxProtocol)
{
    // A raw outbound takes precedence over the profile's type, which is why this comes before the
    // WireGuard check. Only the tag is replaced, in a copy; fragment and mux aren't applied. Raw
    // JSON that isn't an object is reduced to the tag alone.
    if (p.rawOutbound) {
        OJson copy = *p.rawOutbound;
        if (!copy.is_object())
            copy = OJson::object();
        copy["tag"] = tag.toStdString(); // an existing key keeps its place
        return copy;
    }
    if (p.type == ProxyType::wireguard)
        throw EngineStateError("WireGuard must be emitted via toSingBoxEndpoint() into the config's `endpoints` array, not as an outbound.");
    // A raw profile with no outbound JSON left to copy becomes a direct connection under the
    // requested tag.
    if (p.type == ProxyType::raw)
        return OJson{{"type", "direct"}, {"tag", tag.toStdString()}};

    const auto transport = outbound::transport(p);
    const auto tls = outbound::tls(p, fragment);
    const std::optional<OJson> multiplex = mux ? std::optional(outbound::multiplex(muxProtocol)) : std::nullopt;
    // For the types whose "tls" key is mandatory: the full object if the profile has TLS or
    // Reality, otherwise the reduced one, which is still enabled. VLESS and VMess use the optional
    // value and can go without TLS.
    const OJson alwaysTls = tls ? *tls : reducedTls(p);

    OJson o = OJson::object();
    // The type's name is written as it is, so proxyTypeName() has to return the engine's own
    // spelling.
    o["type"] = proxyTypeName(p.type).toStdString();
    o["tag"] = tag.toStdString();
    o["server"] = p.server.toStdString();
    o["server_port"] = p.port;
    // There is no default case: a new ProxyType without a case here would yield only the four
    // common keys above.
    switch (p.type) {
    case ProxyType::vless:
        o["uuid"] = str(p.uuid);
        if (!p.flow.isEmpty())
            o["flow"] = p.flow.toStdString();
        o["packet_encoding"] = "xudp";
        putIf(o, "tls", tls);
        putIf(o, "transport", transport);
        putIf(o, "multiplex", multiplex);
        break;
    case ProxyType::vmess:
        o["uuid"] = str(p.uuid);
        // "auto" replaces a missing cipher only; one that is set but empty is passed on. The
        // Shadowsocks method below is treated the same way.
        o["security"] = p.cipher ? p.cipher->toStdString() : std::string("auto");
        o["alter_id"] = p.alterId;
        putIf(o, "tls", tls);
        putIf(o, "transport", transport);
        putIf(o, "multiplex", multiplex);
        break;
    case ProxyType::trojan:
        o["password"] = str(p.password);
        o["tls"] = alwaysTls;
        putIf(o, "transport", transport);
        putIf(o, "multiplex", multiplex);
        break;
    case ProxyType::shadowsocks:
        o["method"] = p.method ? p.method->toStdString() : std::string("aes-128-gcm");
        o["password"] = str(p.password);
        // TLS and transport settings in a Shadowsocks profile aren't written; multiplexing is the
        // only shared part it takes.
        putIf(o, "multiplex", multiplex);
        break;
    case ProxyType::hysteria2:
        o["password"] = str(p.password);
        // Each bandwidth is written whenever it is set, independently of the other.
        if (p.upMbps)
            o["up_mbps"] = *p.upMbps;
        if (p.downMbps)
            o["down_mbps"] = *p.downMbps;
        if (nonEmpty(p.obfsPassword))
            o["obfs"] = OJson{{"type", "salamander"}, {"password", str(p.obfsPassword)}};
        o["tls"] = alwaysTls;
        break;
    case ProxyType::tuic:
        o["uuid"] = str(p.uuid);
        o["password"] = str(p.password);
        if (nonEmpty(p.congestionControl))
            o["congestion_control"] = str(p.congestionControl);
        if (nonEmpty(p.udpRelayMode))
            o["udp_relay_mode"] = str(p.udpRelayMode);
        o["tls"] = alwaysTls;
        break;
    case ProxyType::anytls:
        // No "multiplex": an anytls outbound multiplexes its sessions itself, and the engine
        // rejects the whole configuration when the field is there.
        o["password"] = str(p.password);
        o["tls"] = alwaysTls;
        break;
    case ProxyType::wireguard:
    case ProxyType::raw:
        break; // handled above
    }
    return o;
}

OJson toSingBoxEndpoint(const ProxyProfile &p, const QString &tag)
{
    OJson addresses = OJson::array();
    // These are the tunnel's own addresses, which the engine wants as prefixes; the server's
    // address goes into the peer below.
    for (const QString &a : p.addresses)
        addresses.push_back(outbound::asPrefix(a).toStdString());
    OJson peer = OJson::object();
    peer["address"] = p.server.toStdString();
    peer["port"] = p.port;
    peer["public_key"] = str(p.peerPublicKey);
    if (nonEmpty(p.preSharedKey))
        peer["pre_shared_key"] = str(p.preSharedKey);
    // The peer accepts all IPv4 and IPv6 destinations, so what enters the tunnel is decided by the
    // route rules and not here.
    peer["allowed_ips"] = OJson::array({"0.0.0.0/0", "::/0"});
    // Tests presence and not value, so an explicit 0 is written too.
    if (p.keepalive)
        peer["persistent_keepalive_interval"] = *p.keepalive;
    if (!p.reserved.isEmpty()) {
        OJson r = OJson::array();
        for (qint64 b : p.reserved)
            r.push_back(b);
        peer["reserved"] = std::move(r);
    }
    OJson e = OJson::object();
    e["type"] = "wireguard";
    e["tag"] = tag.toStdString();
    e["address"] = std::move(addresses);
    e["private_key"] = str(p.privateKey);
    // Port 0 lets the system choose a free local port, so several endpoints in one ping
    // configuration don't collide.
    e["listen_port"] = 0;
    e["mtu"] = p.mtu ? *p.mtu : 1408;
    e["peers"] = OJson::array({std::move(peer)});
    return e;
}

} // namespace zelvo
