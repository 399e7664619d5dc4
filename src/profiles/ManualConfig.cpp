/*
 * Turns share links into an editable form, and a form back into a link or into JSON for display.
 * Reading starts in fromUri(), which trims the text, lets linkType() pick one of five parsers and
 * returns the form that parser fills. The parsers are lenient: an unknown transport becomes tcp,
 * and ports are kept as text without a range check. Checks wait until toShareUri(), which stops at
 * the first one that fails and otherwise writes the link in the layout of its protocol. toJson()
 * checks nothing and shows the fields as they stand.
 */
#include "profiles/ManualConfig.h"

#include "profiles/ParserInternal.h"
#include "profiles/TextRules.h"
#include "profiles/UriSplit.h"

namespace zelvo {

using namespace parser;

QString protoKindLabel(ProtoKind kind)
{
    switch (kind) {
    case ProtoKind::vless: return QStringLiteral("VLESS");
    case ProtoKind::vmess: return QStringLiteral("VMess");
    case ProtoKind::trojan: return QStringLiteral("Trojan");
    case ProtoKind::shadowsocks: return QStringLiteral("Shadowsocks");
    case ProtoKind::hysteria2: return QStringLiteral("Hysteria2");
    }
    // Reached only for a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return QStringLiteral("VLESS");
}

QString transportWireName(TransportKind kind)
{
    switch (kind) {
    case TransportKind::tcp: return QStringLiteral("tcp");
    case TransportKind::ws: return QStringLiteral("ws");
    case TransportKind::grpc: return QStringLiteral("grpc");
    case TransportKind::httpUpgrade: return QStringLiteral("httpupgrade");
    case TransportKind::xhttp: return QStringLiteral("xhttp");
    }
    return QStringLiteral("tcp");
}

QString securityWireName(SecurityKind kind)
{
    switch (kind) {
    case SecurityKind::none: return QStringLiteral("none");
    case SecurityKind::tls: return QStringLiteral("tls");
    case SecurityKind::reality: return QStringLiteral("reality");
    }
    return QStringLiteral("none");
}

namespace {

// A remark that the strict decoding refuses is kept as written, so a badly escaped name does not
// cost the user the whole link.
QString decodeRemark(QStringView text)
{
    if (text.isEmpty())
        return QString();
    return percentDecodeStrict(text).value_or(text.toString());
}

// Two steps can fail here, the base64 and the strict UTF-8 reading of its bytes, and both give
// nothing. Callers use that to tell encoded text from plain text.
std::optional<QString> decodePaddedB64(QStringView text)
{
    const std::optional<QByteArray> bytes = decodeBase64Padded(text);
    if (!bytes)
        return std::nullopt;
    return decodeUtf8Strict(*bytes);
}

// Letter case is ignored, and a missing or unknown value ends as tcp. Two spellings are read for
// httpUpgrade, but transportWireName() writes only "httpupgrade", so a link with "http-upgrade"
// changes its spelling on a round trip.
TransportKind transportFrom(const std::optional<QString> &value)
{
    const QString v = value.value_or(QString()).toLower();
    if (v == u"ws")
        return TransportKind::ws;
    if (v == u"grpc")
        return TransportKind::grpc;
    if (v == u"httpupgrade" || v == u"http-upgrade")
        return TransportKind::httpUpgrade;
    if (v == u"xhttp")
        return TransportKind::xhttp;
    return TransportKind::tcp;
}

// A missing or unknown value means none. Trojan links do not come through here, because for them a
// missing value means TLS.
SecurityKind securityFrom(const std::optional<QString> &value)
{
    const QString v = value.value_or(QString()).toLower();
    if (v == u"tls")
        return SecurityKind::tls;
    if (v == u"reality")
        return SecurityKind::reality;
    return SecurityKind::none;
}

// A split link with its query, shared by the VLESS, Trojan and Hysteria2 parsers. Keep the text it
// was read from alive while it is in use, since its parts can be views into that text. q() makes
// no difference between an absent parameter and an empty one; ask query.value() where that
// matters.
struct FormLink {
    UriParts uri;
    QueryItems query;
    QString q(QStringView name) const { return query.value(name).value_or(QString()); }
    // A link without a port gives "0", not the form's default "443"; toShareUri() then refuses it
    // until the user enters a port.
    QString portText() const { return QString::number(uri.port.value_or(0)); }
};

std::optional<FormLink> readFormLink(QStringView text)
{
    std::optional<UriParts> parts = splitUri(text);
    if (!parts)
        return std::nullopt;
    // The query has to be taken out of parts before the next line moves parts away.
    QueryItems query(parts->query);
    return FormLink{std::move(*parts), std::move(query)};
}

// The fields that VLESS and Trojan links write alike.
ManualConfig formOf(ProtoKind type, const FormLink &link)
{
    // Absent parameters overwrite the form's defaults with empty text: a link without "path" gives
    // an empty path, not "/", and one without "fp" gives no fingerprint, not "chrome". Credential
    // and security are left to the callers, which read them differently.
    ManualConfig c;
    c.type = type;
    c.remark = decodeRemark(link.uri.fragment);
    c.address = link.uri.host;
    c.port = link.portText();
    c.sni = link.q(u"sni");
    c.alpn = link.q(u"alpn");
    c.fingerprint = link.q(u"fp");
    c.path = link.q(u"path");
    c.host = link.q(u"host");
    c.serviceName = link.q(u"serviceName");
    c.headerType = link.q(u"headerType");
    c.transport = transportFrom(link.query.value(u"type"));
    return c;
}

std::optional<ManualConfig> parseVless(const QString &text)
{
    const std::optional<FormLink> link = readFormLink(text);
    if (!link)
        return std::nullopt;
    ManualConfig c = formOf(ProtoKind::vless, *link);
    // The user part is taken without percent-decoding, and toShareUri() writes it back without
    // encoding. The two must stay in step.
    c.credential = link->uri.userInfo.toString();
    c.flow = link->q(u"flow");
    c.publicKey = link->q(u"pbk");
    c.shortId = link->q(u"sid");
    c.spiderX = link->q(u"spx");
    c.mode = link->q(u"mode");
    c.security = securityFrom(link->query.value(u"security"));
    return c;
}

std::optional<ManualConfig> parseVmess(const QString &text)
{
    QStringView body = QStringView(text).sliced(8);
    // A fragment would spoil the base64, so it is cut off first. Its text is not used, as the
    // remark comes from "ps" inside the payload.
    const qsizetype hash = body.indexOf(u'#');
    if (hash >= 0)
        body = body.first(hash);
    const std::optional<QString> payload = decodePaddedB64(body);
    if (!payload)
        return std::nullopt;
    const std::optional<OJson> json = decodeJson(*payload);
    if (!json || !json->is_object())
        return std::nullopt;
    // The lambdas below read through this pointer into json. textOf() makes numbers and strings
    // alike, so a port given as 443 or as "443" gives the same field.
    const OJson *o = &*json;
    auto field = [o](const char *key) { return textOf(member(o, key)); };
    auto text_ = [&field](const char *key) { return field(key).value_or(QString()); };

    ManualConfig c;
    c.type = ProtoKind::vmess;
    c.remark = text_("ps");
    c.address = text_("add");
    // The default applies only when the member is missing or null; an empty string stays empty and
    // is caught by the port check in toShareUri().
    c.port = field("port").value_or(QStringLiteral("443"));
    c.credential = text_("id");
    c.transport = transportFrom(field("net").value_or(QStringLiteral("tcp")));
    // Any non-empty text selects TLS; a missing, null or empty member means none.
    const std::optional<QString> tls = field("tls");
    c.security = tls && !tls->isEmpty() ? SecurityKind::tls : SecurityKind::none;
    c.sni = text_("sni");
    c.alpn = text_("alpn");
    c.fingerprint = text_("fp");
    c.path = text_("path");
    c.host = text_("host");
    c.aid = text_("aid");
    c.scy = text_("scy");
    return c;
}

std::optional<ManualConfig> parseTrojan(const QString &text)
{
    const std::optional<FormLink> link = readFormLink(text);
    if (!link)
        return std::nullopt;
    ManualConfig c = formOf(ProtoKind::trojan, *link);
    c.credential = percentDecode(link->uri.userInfo);
    // TLS is the default for Trojan, and only the exact text "none" turns it off. A link with
    // "reality" is therefore read as plain TLS.
    c.security = link->query.value(u"security").value_or(QStringLiteral("tls")) == u"none" ? SecurityKind::none
                                                                                             : SecurityKind::tls;
    return c;
}

// Method and password from "method:password"; without a usable ":" the defaults stay.
void splitMethodPassword(ManualConfig &c, QStringView user)
{
    // The first colon separates, so a password may hold more of them: "aes-256-gcm:a:b" gives the
    // method "aes-256-gcm" and the password "a:b". A colon at position 0 would leave the method
    // empty and counts as unusable.
    const qsizetype colon = user.indexOf(u':');
    if (colon <= 0) {
        c.credential.clear();
        c.method = QStringLiteral("aes-128-gcm");
        return;
    }
    c.method = user.first(colon).toString();
    c.credential = user.sliced(colon + 1).toString();
}

// Reads two layouts: "user@host:port" with the user part in base64 or plain, and a body that is
// base64 as a whole. It returns a form even when neither fits, with address and password left
// empty for the user to fill in.
std::optional<ManualConfig> parseSs(const QString &text)
{
    ManualConfig c;
    c.type = ProtoKind::shadowsocks;
    // split() gives at least one piece, so pieces[0] exists even for an empty body. Only the text
    // between the first and the second "#" becomes the remark.
    const QList<QStringView> pieces = QStringView(text).sliced(5).split(u'#');
    c.remark = pieces.size() > 1 ? decodeRemark(pieces[1]) : QString();
    const QStringView body = pieces[0];
    c.transport = TransportKind::tcp;
    c.security = SecurityKind::tls;

    // The user part is tried as base64 first and taken as plain "method:password" when that fails.
    // The view into decoded is used only during the call, which copies what it keeps.
    auto setUser = [&c](QStringView rawUser) {
        const std::optional<QString> decoded = decodePaddedB64(rawUser);
        splitMethodPassword(c, decoded ? QStringView(*decoded) : rawUser);
    };
    auto setHostPort = [&c](QStringView hostPort, bool keepWholeAsAddress) {
        // The last colon separates, so "[2001:db8::1]:8388" gives "[2001:db8::1]" and "8388".
        // Without a usable colon the port becomes 443, and keepWholeAsAddress decides whether the
        // text is kept as a bare host or dropped.
        const qsizetype colon = hostPort.lastIndexOf(u':');
        if (colon <= 0) {
            c.address = keepWholeAsAddress ? hostPort.toString() : QString();
            c.port = QStringLiteral("443");
            return;
        }
        c.address = hostPort.first(colon).toString();
        c.port = hostPort.sliced(colon + 1).toString();
    };

    // The last "@" separates, so a plain password may itself contain one.
    const qsizetype at = body.lastIndexOf(u'@');
    if (at >= 0) {
        setUser(body.first(at));
        setHostPort(body.sliced(at + 1), true);
        return c;
    }
    const std::optional<QString> decoded = decodePaddedB64(body);
    // -1 stands both for a body that is not base64 and for decoded text without "@". Position 0,
    // an empty user part, is treated the same way below.
    const qsizetype dAt = decoded ? decoded->lastIndexOf(u'@') : -1;
    if (dAt <= 0) {
        c.address.clear();
        c.port = QStringLiteral("443");
        c.credential.clear();
        c.method = QStringLiteral("aes-128-gcm");
        return c;
    }
    setUser(QStringView(*decoded).first(dAt));
    setHostPort(QStringView(*decoded).sliced(dAt + 1), false);
    return c;
}

std::optional<ManualConfig> parseHy2(const QString &text)
{
    // The short scheme, 6 characters long, is replaced by the full one before splitting. The
    // result is held in t because readFormLink() takes only a view, and link is used until the
    // form is filled.
    const QString t = text.startsWith(u"hy2://") ? QStringLiteral("hysteria2://") + text.sliced(6) : text;
    const std::optional<FormLink> link = readFormLink(t);
    if (!link)
        return std::nullopt;
    ManualConfig c;
    c.type = ProtoKind::hysteria2;
    c.remark = decodeRemark(link->uri.fragment);
    c.address = link->uri.host;
    c.port = link->portText();
    c.credential = percentDecode(link->uri.userInfo);
    c.sni = link->q(u"sni");
    c.alpn = link->q(u"alpn");
    // Security and transport are fixed for this protocol and not read from the link.
    c.security = SecurityKind::tls;
    c.transport = TransportKind::tcp;
    return c;
}

using Params = QList<std::pair<QString, QString>>;

// Keeps the order of the list and encodes names as well as values. An empty list gives an empty
// string, without a "?", which is left to the caller.
QString encodeParams(const Params &params)
{
    QString out;
    for (const auto &[name, value] : params) {
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += encodeQueryComponent(name) + QLatin1Char('=') + encodeQueryComponent(value);
    }
    return out;
}

// A value of nothing but spaces counts as unset, and others are written trimmed.
void addIfSet(Params &params, const char *name, const QString &value)
{
    const QString t = value.trimmed();
    if (!t.isEmpty())
        params.append({QString::fromLatin1(name), t});
}

// Adds only what the chosen transport uses, so that values left in the form from another transport
// stay out of the link. For tcp, host and path count only with the "http" header type. The "type"
// parameter itself is written by the caller.
void addTransportParams(const ManualConfig &c, Params &params)
{
    switch (c.transport) {
    case TransportKind::tcp:
        if (c.headerType.toLower() == u"http") {
            params.append({QStringLiteral("headerType"), QStringLiteral("http")});
            addIfSet(params, "host", c.host);
            addIfSet(params, "path", c.path);
        }
        break;
    case TransportKind::ws:
    case TransportKind::httpUpgrade:
        addIfSet(params, "path", c.path);
        addIfSet(params, "host", c.host);
        break;
    case TransportKind::grpc:
        addIfSet(params, "serviceName", c.serviceName);
        break;
    case TransportKind::xhttp:
        addIfSet(params, "path", c.path);
        addIfSet(params, "host", c.host);
        addIfSet(params, "mode", c.mode);
        break;
    }
}

// Standard alphabet with padding, the defaults of toBase64().
QString base64Of(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

} // namespace

std::optional<ManualConfig> ManualConfig::fromUri(const QString &text)
{
    try {
        // Trimming must come first: some parsers cut the scheme off at a fixed offset, which a
        // leading space would shift.
        const QString t = text.trimmed();
        // Text that is no share link is mapped to raw and so ends in the default branch.
        switch (parser::linkType(t).value_or(ProxyType::raw)) {
        case ProxyType::vless:
            return parseVless(t);
        case ProxyType::vmess:
            return parseVmess(t);
        case ProxyType::trojan:
            return parseTrojan(t);
        case ProxyType::shadowsocks:
            return parseSs(t);
        case ProxyType::hysteria2:
            return parseHy2(t);
        default:
            return std::nullopt; // the form has no other kinds
        }
    } catch (...) {
        return std::nullopt;
    }
}

// The checks run in the order address, port, credential, and the first failure is the one
// reported. Fields are trimmed here, on the way out, and the form itself is not changed.
ShareUriResult ManualConfig::toShareUri() const
{
    const QString addr = address.trimmed();
    if (addr.isEmpty())
        return {std::nullopt, QStringLiteral("Address is required")};
    const std::optional<qint64> portValue = parseIntText(port);
    if (!portValue || *portValue < 1 || *portValue > 65535)
        return {std::nullopt, QStringLiteral("Port must be 1..65535")};
    // The port is written as a decimal number whatever form it was typed in ("0x1bb", " 443").
    const QString portText = QString::number(*portValue);
    const QString cred = credential.trimmed();
    // Shadowsocks is let through because its own branch below reports a missing password with a
    // different message.
    if (type != ProtoKind::shadowsocks && cred.isEmpty())
        return {std::nullopt, QStringLiteral("UUID or password is required")};
    const QString trimmedRemark = remark.trimmed();
    const QString displayName = trimmedRemark.isEmpty() ? addr : trimmedRemark;
    const QString name = encodeUriComponent(displayName);
    const QString hostPort = addr + QLatin1Char(':') + portText;

    switch (type) {
    case ProtoKind::vless: {
        // These three parameters are written even when their value is "none" or "tcp"; the others
        // appear only when they are set and apply.
        Params params{{QStringLiteral("security"), securityWireName(security)},
                      {QStringLiteral("type"), transportWireName(transport)},
                      {QStringLiteral("encryption"), QStringLiteral("none")}};
        if (security != SecurityKind::none) {
            addIfSet(params, "sni", sni);
            addIfSet(params, "alpn", alpn);
            addIfSet(params, "fp", fingerprint);
        }
        // Reality passes both conditions and so carries the TLS parameters and its own.
        if (security == SecurityKind::reality) {
            addIfSet(params, "pbk", publicKey);
            addIfSet(params, "sid", shortId);
            addIfSet(params, "spx", spiderX);
        }
        addIfSet(params, "flow", flow);
        addTransportParams(*this, params);
        return {QStringLiteral("vless://") + cred + QLatin1Char('@') + hostPort + QLatin1Char('?')
                    + encodeParams(params) + QLatin1Char('#') + name,
                QString()};
    }
    case ProtoKind::trojan: {
        // Only "none" and "tls" are written, the two states that parseTrojan() tells apart; a form
        // set to reality gives "tls".
        Params params{{QStringLiteral("type"), transportWireName(transport)},
                      {QStringLiteral("security"),
                       security == SecurityKind::none ? QStringLiteral("none") : QStringLiteral("tls")}};
        if (security != SecurityKind::none) {
            addIfSet(params, "sni", sni);
            addIfSet(params, "alpn", alpn);
            addIfSet(params, "fp", fingerprint);
        }
        addTransportParams(*this, params);
        return {QStringLiteral("trojan://") + encodeUriComponent(cred) + QLatin1Char('@') + hostPort
                    + QLatin1Char('?') + encodeParams(params) + QLatin1Char('#') + name,
                QString()};
    }
    case ProtoKind::shadowsocks: {
        const QString m = method.trimmed().isEmpty() ? QStringLiteral("aes-128-gcm") : method.trimmed();
        if (cred.isEmpty())
            return {std::nullopt, QStringLiteral("Shadowsocks password is required")};
        // Method and password are encoded together. On reading, setUser() decodes them and splits
        // at the first colon, which works as long as the method holds none.
        return {QStringLiteral("ss://") + base64Of(m + QLatin1Char(':') + cred) + QLatin1Char('@') + hostPort
                    + QLatin1Char('#') + name,
                QString()};
    }
    case ProtoKind::hysteria2: {
        Params params;
        addIfSet(params, "sni", sni);
        addIfSet(params, "alpn", alpn);
        QString link = QStringLiteral("hysteria2://") + encodeUriComponent(cred) + QLatin1Char('@') + hostPort;
        // The "?" is left out when there are no parameters.
        if (!params.isEmpty())
            link += QLatin1Char('?') + encodeParams(params);
        return {link + QLatin1Char('#') + name, QString()};
    }
    case ProtoKind::vmess: {
        OJson o = OJson::object();
        // Every value is stored as a JSON string, the port and the version too.
        auto put = [&o](const char *key, const QString &value) { o[key] = toStd(value); };
        auto putIfSet = [&put](const char *key, const QString &value) {
            if (!value.trimmed().isEmpty())
                put(key, value.trimmed());
        };
        put("v", QStringLiteral("2"));
        // The name goes in unescaped, as it sits inside the JSON and not in a fragment.
        put("ps", displayName);
        put("add", addr);
        put("port", portText);
        put("id", cred);
        putIfSet("aid", aid);
        putIfSet("scy", scy);
        put("net", transportWireName(transport));
        put("type", QStringLiteral("none"));
        putIfSet("host", host);
        // The path is written only for the transports that have one, while host above is written
        // for any transport when set.
        if (transport == TransportKind::ws || transport == TransportKind::httpUpgrade
            || transport == TransportKind::xhttp)
            putIfSet("path", path);
        // The key is omitted for none, which parseVmess() reads back as none. Reality is written
        // as "tls".
        if (security != SecurityKind::none)
            put("tls", QStringLiteral("tls"));
        putIfSet("sni", sni);
        putIfSet("alpn", alpn);
        putIfSet("fp", fingerprint);
        return {QStringLiteral("vmess://") + base64Of(dumpJson(o)), QString()};
    }
    }
    // Reached only when type holds a value outside the enumerators, since each case above returns.
    return {std::nullopt, QStringLiteral("Address is required")};
}

OJson ManualConfig::toJson() const
{
    OJson o = OJson::object();
    auto put = [&o](const char *key, const QString &value) { o[key] = toStd(value); };
    // Tests the value as typed, without trimming, so unlike in toShareUri() a field of spaces is
    // still shown.
    auto putIfSet = [&put](const char *key, const QString &value) {
        if (!value.isEmpty())
            put(key, value);
    };
    put("type", protoKindLabel(type));
    put("remark", remark);
    put("address", address);
    put("port", port);
    if (type == ProtoKind::shadowsocks)
        put("method", method);
    // The credential is one field in the form but is shown under the name that fits the protocol.
    put(type == ProtoKind::vless || type == ProtoKind::vmess ? "uuid" : "password", credential);
    if (type == ProtoKind::vless)
        putIfSet("flow", flow);
    put("security", securityWireName(security));
    // As in the VLESS link, TLS fields are shown only with security on, and the reality fields
    // come on top of them.
    if (security != SecurityKind::none) {
        putIfSet("sni", sni);
        putIfSet("alpn", alpn);
        putIfSet("fingerprint", fingerprint);
    }
    if (security == SecurityKind::reality) {
        putIfSet("publicKey", publicKey);
        putIfSet("shortId", shortId);
        putIfSet("spiderX", spiderX);
    }
    if (type != ProtoKind::shadowsocks && type != ProtoKind::hysteria2)
        put("transport", transportWireName(transport));
    switch (transport) {
    case TransportKind::ws:
    case TransportKind::httpUpgrade:
        putIfSet("path", path);
        putIfSet("host", host);
        break;
    case TransportKind::xhttp:
        putIfSet("path", path);
        putIfSet("host", host);
        putIfSet("mode", mode);
        break;
    case TransportKind::grpc:
        putIfSet("serviceName", serviceName);
        break;
    case TransportKind::tcp:
        break;
    }
    return o;
}

} // namespace zelvo
