#pragma once

// One parsed server description. Profiles are values made only by ConfigParser and never
// changed afterwards; the app stores config texts, not profiles, and parses them again when it
// needs one. "Absent" (std::nullopt) and "empty" are distinct where a reader cares.

#include "util/Json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvo {

enum class ProxyType { vless, vmess, trojan, shadowsocks, wireguard, hysteria2, tuic, anytls, raw };

// "vless", "shadowsocks", ... (the member name).
QString proxyTypeName(ProxyType type);
// "ProxyType.vless", ...
QString proxyTypeText(ProxyType type);

struct ProxyProfile {
    ProxyType type = ProxyType::raw;
    QString name;
    QString server;
    qint64 port = 0;
    std::optional<QString> uuid;
    std::optional<QString> password;
    std::optional<QString> method;
    qint64 alterId = 0;
    std::optional<QString> cipher;
    QString flow;                          // never absent
    QString network = QStringLiteral("tcp"); // tcp, ws, grpc, http, httpupgrade or xhttp
    std::optional<QString> path;
    std::optional<QString> host;
    std::optional<QString> serviceName;
    std::optional<QString> mode;
    bool tls = false;
    std::optional<QString> sni;
    QStringList alpn;
    std::optional<QString> fingerprint;
    bool allowInsecure = false;
    std::optional<QString> publicKey;
    std::optional<QString> shortId;
    std::optional<qint64> upMbps;
    std::optional<qint64> downMbps;
    std::optional<QString> obfsPassword;
    std::optional<QString> congestionControl;
    std::optional<QString> udpRelayMode;
    std::optional<QString> privateKey;
    std::optional<QString> peerPublicKey;
    std::optional<QString> preSharedKey;
    QStringList addresses;
    QList<qint64> reserved;
    std::optional<qint64> mtu;
    std::optional<qint64> keepalive;
    std::optional<OJson> rawOutbound; // present exactly for raw profiles, keys in source order
    QString uri;                      // the text the profile was parsed from
    bool hasName = true;
};

// The profile as a JSON object: field names in declaration order, "type" as the member name,
// absent values as null, lists as arrays, rawOutbound as the object itself.
OJson profileToJson(const ProxyProfile &profile);

} // namespace zelvo
