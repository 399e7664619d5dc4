/*
 * Gives proxy types their text names and writes a whole profile as a JSON object. Optional fields
 * that are unset become null and empty lists become [], so the object has the same keys in the
 * same order for every profile. Small overloads in the unnamed namespace pick the right conversion
 * by the type of the field.
 */
#include "profiles/ProxyProfile.h"

namespace zelvo {

QString proxyTypeName(ProxyType type)
{
    switch (type) {
    case ProxyType::vless: return QStringLiteral("vless");
    case ProxyType::vmess: return QStringLiteral("vmess");
    case ProxyType::trojan: return QStringLiteral("trojan");
    case ProxyType::shadowsocks: return QStringLiteral("shadowsocks");
    case ProxyType::wireguard: return QStringLiteral("wireguard");
    case ProxyType::hysteria2: return QStringLiteral("hysteria2");
    case ProxyType::tuic: return QStringLiteral("tuic");
    case ProxyType::anytls: return QStringLiteral("anytls");
    case ProxyType::raw: return QStringLiteral("raw");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("raw");
}

// Gives the name with its prefix, for example "ProxyType.vless".
QString proxyTypeText(ProxyType type)
{
    return QStringLiteral("ProxyType.") + proxyTypeName(type);
}

namespace {

OJson text(const QString &s) { return toStd(s); }
// Unset and empty stay distinct: an unset optional becomes null, one that holds an empty string
// becomes "".
OJson text(const std::optional<QString> &s) { return s ? OJson(toStd(*s)) : OJson(nullptr); }
OJson number(const std::optional<qint64> &n) { return n ? OJson(*n) : OJson(nullptr); }
OJson list(const QStringList &items)
{
    OJson out = OJson::array();
    for (const QString &s : items)
        out.push_back(toStd(s));
    return out;
}

} // namespace

// The order of the assignments is the order of the keys in the output, so a new field changes the
// text wherever it is inserted.
OJson profileToJson(const ProxyProfile &p)
{
    OJson o = OJson::object();
    o["type"] = toStd(proxyTypeName(p.type));
    o["name"] = text(p.name);
    o["server"] = text(p.server);
    o["port"] = p.port;
    o["uuid"] = text(p.uuid);
    o["password"] = text(p.password);
    o["method"] = text(p.method);
    o["alterId"] = p.alterId;
    o["cipher"] = text(p.cipher);
    o["flow"] = text(p.flow);
    o["network"] = text(p.network);
    o["path"] = text(p.path);
    o["host"] = text(p.host);
    o["serviceName"] = text(p.serviceName);
    o["mode"] = text(p.mode);
    o["tls"] = p.tls;
    o["sni"] = text(p.sni);
    o["alpn"] = list(p.alpn);
    o["fingerprint"] = text(p.fingerprint);
    o["allowInsecure"] = p.allowInsecure;
    o["publicKey"] = text(p.publicKey);
    o["shortId"] = text(p.shortId);
    o["upMbps"] = number(p.upMbps);
    o["downMbps"] = number(p.downMbps);
    o["obfsPassword"] = text(p.obfsPassword);
    o["congestionControl"] = text(p.congestionControl);
    o["udpRelayMode"] = text(p.udpRelayMode);
    o["privateKey"] = text(p.privateKey);
    o["peerPublicKey"] = text(p.peerPublicKey);
    o["preSharedKey"] = text(p.preSharedKey);
    o["addresses"] = list(p.addresses);
    // Built by hand because list() takes only strings; the items stay numbers.
    OJson reserved = OJson::array();
    for (const qint64 r : p.reserved)
        reserved.push_back(r);
    o["reserved"] = std::move(reserved);
    o["mtu"] = number(p.mtu);
    o["keepalive"] = number(p.keepalive);
    // The stored outbound is nested as a JSON value, not as text. Both branches must be OJson for
    // the conditional to compile, hence the explicit null.
    o["rawOutbound"] = p.rawOutbound ? *p.rawOutbound : OJson(nullptr);
    o["uri"] = text(p.uri);
    o["hasName"] = p.hasName;
    return o;
}

} // namespace zelvo
