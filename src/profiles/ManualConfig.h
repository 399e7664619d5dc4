#pragma once

// The field-by-field form of a config behind the advanced editor. Every field is text so that
// half-typed values survive editing; only toShareUri() validates.

#include "util/Json.h"

#include <QString>
#include <optional>

namespace zelvo {

enum class ProtoKind { vless, vmess, trojan, shadowsocks, hysteria2 };
enum class TransportKind { tcp, ws, grpc, httpUpgrade, xhttp };
enum class SecurityKind { none, tls, reality };

QString protoKindLabel(ProtoKind kind);           // "VLESS", "VMess", ...
QString transportWireName(TransportKind kind);    // "tcp", "ws", "grpc", "httpupgrade", "xhttp"
QString securityWireName(SecurityKind kind);      // "none", "tls", "reality"

// The link written from a form, or the message of the first check it fails.
struct ShareUriResult {
    std::optional<QString> uri;
    QString error;
};

struct ManualConfig {
    ProtoKind type = ProtoKind::vless;
    QString remark;
    QString address;
    QString port = QStringLiteral("443");
    QString credential; // UUID for VLESS and VMess, password for the others
    QString method = QStringLiteral("aes-128-gcm");
    QString flow;
    TransportKind transport = TransportKind::tcp;
    SecurityKind security = SecurityKind::tls;
    QString sni;
    QString alpn;
    QString fingerprint = QStringLiteral("chrome");
    QString path = QStringLiteral("/");
    QString host;
    QString serviceName;
    QString publicKey;
    QString shortId;
    QString spiderX;
    QString mode = QStringLiteral("auto");
    QString headerType;
    QString aid = QStringLiteral("0");
    QString scy = QStringLiteral("auto");

    // The form of a VLESS, VMess, Trojan, Shadowsocks or Hysteria2 link; nothing for any other
    // text. Never throws.
    static std::optional<ManualConfig> fromUri(const QString &text);

    // The share link of the form, or one of the messages "Address is required", "Port must be
    // 1..65535", "UUID or password is required", "Shadowsocks password is required".
    ShareUriResult toShareUri() const;

    // The form for display, keys in a fixed order, values as typed.
    OJson toJson() const;
};

} // namespace zelvo
