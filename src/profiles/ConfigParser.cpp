// Share links: dispatch by scheme and one reader per scheme.

#include "profiles/ConfigParser.h"

#include "profiles/ParserInternal.h"
#include "profiles/TextRules.h"
#include "profiles/UriSplit.h"

#include <array>

namespace zelvo {

using namespace parser;

namespace parser {

namespace {

// Values of the URL-safe-tolerant base64 alphabet for ASCII; kPad for "=", kOther for the rest.
constexpr qint8 kPad = -2;
constexpr qint8 kOther = -1;
constexpr std::array<qint8, 128> kB64Values = [] {
    std::array<qint8, 128> t{};
    for (qint8 &v : t)
        v = kOther;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[std::size_t(c)] = qint8(c - 'A');
    for (int c = 'a'; c <= 'z'; ++c)
        t[std::size_t(c)] = qint8(c - 'a' + 26);
    for (int c = '0'; c <= '9'; ++c)
        t[std::size_t(c)] = qint8(c - '0' + 52);
    t[std::size_t('+')] = t[std::size_t('-')] = 62;
    t[std::size_t('/')] = t[std::size_t('_')] = 63;
    t[std::size_t('=')] = kPad;
    return t;
}();

// The base64 reading shared by both forms of tryB64: one pass over the text, whitespace
// skipped, "-" and "_" read as "+" and "/", and "=" allowed only at the end. Equivalent to
// cleaning, padding and decoding strictly, without building the cleaned copy. Each byte goes to
// put(byte), which returns false to give up; put3 takes three bytes at once (the first in the
// high bits). Subscription bodies run to megabytes, so the loop reads a table and hands bytes
// straight on.
template<typename Put, typename Put3>
bool decodeB64(QStringView text, Put &&put, Put3 &&put3)
{
    quint32 acc = 0;
    int bits = 0;
    qsizetype dataChars = 0;
    qsizetype padChars = 0;
    const char16_t *const chars = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Four letters of the alphabet in a row, at a group boundary: three bytes at once. This
        // is nearly all of a body; the rest goes through the loop a character at a time.
        while (bits == 0 && padChars == 0 && n - i >= 4) {
            const char16_t a = chars[i], b = chars[i + 1], c = chars[i + 2], d = chars[i + 3];
            if ((a | b | c | d) >= 128)
                break;
            const int va = kB64Values[a], vb = kB64Values[b], vc = kB64Values[c], vd = kB64Values[d];
            if ((va | vb | vc | vd) < 0)
                break;
            const quint32 group = quint32(va) << 18 | quint32(vb) << 12 | quint32(vc) << 6 | quint32(vd);
            if (!put3(group))
                return false;
            dataChars += 4;
            i += 4;
        }
        if (i >= n)
            break;
        const char16_t ch = chars[i];
        const int v = ch < 128 ? kB64Values[ch] : kOther;
        if (v < 0) {
            if (v == kPad)
                ++padChars;
            else if (!isTrimSpace(QChar(ch)))
                return false;
            continue;
        }
        if (padChars > 0)
            return false; // data after padding
        ++dataChars;
        acc = (acc << 6) | quint32(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (!put(uchar((acc >> bits) & 0xFF)))
                return false;
        }
    }
    // Padding up to a multiple of 4 is added; the result must end in at most two "=" that
    // follow two or three characters of the last group.
    const qsizetype total = dataChars + padChars;
    const qsizetype pads = padChars + (4 - total % 4) % 4;
    return pads <= 2 && (dataChars + pads) % 4 == 0 && !(pads > 0 && dataChars % 4 == 1);
}

} // namespace

std::optional<QByteArray> tryB64Bytes(QStringView text)
{
    QByteArray out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    char *o = out.data();
    const auto put = [&o](uchar b) {
        *o++ = char(b);
        return true;
    };
    const auto put3 = [&o](quint32 group) {
        o[0] = char(group >> 16);
        o[1] = char(group >> 8);
        o[2] = char(group);
        o += 3;
        return true;
    };
    if (!decodeB64(text, put, put3))
        return std::nullopt;
    out.truncate(o - out.constData());
    if (!isUtf8(out))
        return std::nullopt;
    return out;
}

std::optional<QString> tryB64(QStringView text)
{
    // Decoded straight into the text: a subscription body of megabytes never exists as bytes
    // too. Each byte gives at most one UTF-16 unit.
    QString out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    Utf8Writer writer(reinterpret_cast<char16_t *>(out.data()), true);
    if (!decodeB64(text, [&writer](uchar b) { return writer.put(b); }, [&writer](quint32 group) { return writer.put3(group); })
        || !writer.complete())
        return std::nullopt;
    out.truncate(writer.end() - reinterpret_cast<const char16_t *>(out.constData()));
    return out;
}

std::optional<ProxyType> linkType(QStringView text)
{
    static constexpr std::pair<QStringView, ProxyType> kSchemes[] = {
        {u"vless://", ProxyType::vless},         {u"vmess://", ProxyType::vmess},
        {u"trojan://", ProxyType::trojan},       {u"ss://", ProxyType::shadowsocks},
        {u"wireguard://", ProxyType::wireguard}, {u"wg://", ProxyType::wireguard},
        {u"hysteria2://", ProxyType::hysteria2}, {u"hy2://", ProxyType::hysteria2},
        {u"tuic://", ProxyType::tuic},           {u"anytls://", ProxyType::anytls},
    };
    for (const auto &[prefix, type] : kSchemes) {
        if (text.startsWith(prefix))
            return type;
    }
    return std::nullopt;
}

QString net(const std::optional<QString> &value)
{
    if (!value)
        return QStringLiteral("tcp");
    // The known kinds are returned as constants: no copy of the value is made.
    static const std::pair<QLatin1StringView, QString> kinds[] = {
        {QLatin1StringView("tcp"), QStringLiteral("tcp")},
        {QLatin1StringView("ws"), QStringLiteral("ws")},
        {QLatin1StringView("grpc"), QStringLiteral("grpc")},
        {QLatin1StringView("http"), QStringLiteral("http")},
        {QLatin1StringView("httpupgrade"), QStringLiteral("httpupgrade")},
        {QLatin1StringView("xhttp"), QStringLiteral("xhttp")},
    };
    for (const auto &[word, kind] : kinds) {
        if (equalsLower(*value, word))
            return kind;
    }
    return QStringLiteral("tcp");
}

QString netH(const std::optional<QString> &network, const std::optional<QString> &headerType)
{
    const QString n = net(network);
    if (n == u"tcp" && headerType && equalsLower(*headerType, QLatin1StringView("http")))
        return QStringLiteral("http");
    return n;
}

QStringList alpn(const std::optional<QString> &text)
{
    QStringList out;
    if (!text || text->isEmpty())
        return out;
    const QStringView all(*text);
    for (qsizetype start = 0; start <= all.size();) {
        qsizetype end = all.indexOf(u',', start);
        if (end < 0)
            end = all.size();
        const QStringView t = all.sliced(start, end - start).trimmed();
        if (!t.isEmpty())
            out.append(sharedText(t));
        start = end + 1;
    }
    return out;
}

std::pair<QString, qint64> splitHostPort(QStringView text)
{
    constexpr qint64 defaultPort = 51820;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return {text.toString(), defaultPort};
        const QString host = text.sliced(1, close - 1).toString();
        const QStringView rest = text.sliced(close + 1);
        if (rest.startsWith(u':'))
            return {host, parseIntText(rest.sliced(1)).value_or(defaultPort)};
        return {host, defaultPort};
    }
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon > 0)
        return {text.first(colon).toString(), parseIntText(text.sliced(colon + 1)).value_or(defaultPort)};
    return {text.toString(), defaultPort};
}

} // namespace parser

namespace {

// What every generic share link shares: the split URI and its decoded query.
struct Link {
    UriParts uri;
    QueryItems query;

    // A value equal to same (the server's name) shares its copy.
    std::optional<QString> q(QStringView name, const QString *same = nullptr) const { return query.value(name, same); }
    QString qOr(QStringView name, const QString &fallback) const { return q(name).value_or(fallback); }
    // The first of the names that the query has.
    std::optional<QString> qFirst(QStringView a, QStringView b, const QString *same = nullptr) const
    {
        std::optional<QString> v = q(a, same);
        return v ? v : q(b, same);
    }
    bool flag(QStringView name) const { return query.isOneOf(name, {u"1", u"true"}); }
    QString userInfo() const { return percentDecode(uri.userInfo); }
};

std::optional<Link> readLink(QStringView text)
{
    std::optional<UriParts> parts = splitUri(text);
    if (!parts)
        return std::nullopt;
    QueryItems query(parts->query);
    return Link{std::move(*parts), std::move(query)};
}

// The readers write into a default profile that the caller placed where it is kept (a slot of
// the subscription's list, the optional that parse() returns), so that it is never moved on the
// way out: a profile is nearly a kilobyte. On false the caller drops the half-written profile.
void baseProfile(ProxyProfile &p, ProxyType type, const Link &link, const QString &uri, qint64 defaultPort)
{
    p.type = type;
    p.server = link.uri.host;
    p.port = link.uri.port.value_or(defaultPort);
    // The name: the decoded fragment when there is one, otherwise the host.
    p.name = link.uri.fragment.isEmpty() ? link.uri.host : percentDecode(link.uri.fragment);
    p.uri = uri;
}

bool readVless(const QString &text, ProxyProfile &p)
{
    const std::optional<Link> link = readLink(text);
    if (!link)
        return false;
    baseProfile(p, ProxyType::vless, *link, text, 443);
    p.uuid = link->userInfo();
    p.flow = link->qOr(u"flow", QString());
    p.network = netH(link->q(u"type"), link->q(u"headerType"));
    p.path = link->q(u"path");
    p.host = link->q(u"host", &p.server);
    p.serviceName = link->q(u"serviceName");
    p.mode = link->q(u"mode");
    const QString security = link->qOr(u"security", QStringLiteral("none"));
    const bool reality = equalsLower(security, QLatin1StringView("reality"));
    p.tls = reality || equalsLower(security, QLatin1StringView("tls")) || equalsLower(security, QLatin1StringView("xtls"));
    // The "sni" value, else the "host" value, which p.host already holds.
    p.sni = link->q(u"sni", &p.server);
    if (!p.sni)
        p.sni = p.host;
    p.alpn = alpn(link->q(u"alpn"));
    p.fingerprint = link->q(u"fp");
    p.allowInsecure = link->flag(u"allowInsecure");
    if (reality) {
        p.publicKey = link->q(u"pbk");
        p.shortId = link->q(u"sid");
    }
    return true;
}

bool readTrojan(const QString &text, ProxyProfile &p)
{
    const std::optional<Link> link = readLink(text);
    if (!link)
        return false;
    baseProfile(p, ProxyType::trojan, *link, text, 443);
    p.password = link->userInfo();
    p.network = netH(link->q(u"type"), link->q(u"headerType"));
    p.path = link->q(u"path");
    p.host = link->q(u"host", &p.server);
    p.serviceName = link->q(u"serviceName");
    p.mode = link->q(u"mode");
    p.tls = !equalsLower(link->qOr(u"security", QStringLiteral("tls")), QLatin1StringView("none"));
    p.sni = link->q(u"sni", &p.server);
    if (!p.sni)
        p.sni = p.host;
    p.alpn = alpn(link->q(u"alpn"));
    p.fingerprint = link->q(u"fp");
    p.allowInsecure = link->flag(u"allowInsecure");
    return true;
}

bool readVmess(const QString &text, ProxyProfile &p)
{
    const std::optional<QString> payload = tryB64(QStringView(text).sliced(8));
    if (!payload)
        return false;
    const std::optional<JsonView> json = JsonView::read(*payload);
    if (!json || !json->isObject(json->root()))
        return false;
    enum Key { kPs, kAdd, kPort, kId, kAid, kScy, kNet, kType, kHost, kPath, kTls, kSni, kAlpn, kFp, kKeyCount };
    static constexpr QLatin1StringView keys[kKeyCount] = {
        QLatin1StringView("ps"),   QLatin1StringView("add"),  QLatin1StringView("port"), QLatin1StringView("id"),
        QLatin1StringView("aid"),  QLatin1StringView("scy"),  QLatin1StringView("net"),  QLatin1StringView("type"),
        QLatin1StringView("host"), QLatin1StringView("path"), QLatin1StringView("tls"),  QLatin1StringView("sni"),
        QLatin1StringView("alpn"), QLatin1StringView("fp"),
    };
    JsonView::Index values[kKeyCount];
    json->members(json->root(), keys, kKeyCount, values);
    auto field = [&json, &values](Key key) { return json->text(values[key]); };

    p.type = ProxyType::vmess;
    p.server = field(kAdd).value_or(QString());
    const std::optional<QString> ps = field(kPs);
    p.name = ps && !ps->isEmpty() ? *ps : p.server;
    const std::optional<QString> port = field(kPort);
    p.port = port ? parseIntText(*port).value_or(443) : 443;
    p.uuid = field(kId);
    const std::optional<QString> aid = field(kAid);
    p.alterId = aid ? parseIntText(*aid).value_or(0) : 0;
    const std::optional<QString> scy = field(kScy);
    p.cipher = scy && !scy->isEmpty() ? *scy : QStringLiteral("auto");
    p.network = netH(field(kNet), field(kType));
    p.path = field(kPath);
    p.host = json->text(values[kHost], &p.server);
    p.serviceName = p.path;
    const std::optional<QString> tls = field(kTls);
    p.tls = tls && equalsLower(*tls, QLatin1StringView("tls"));
    const std::optional<QString> sni = json->text(values[kSni], &p.server);
    p.sni = sni && !sni->isEmpty() ? sni : p.host;
    p.alpn = alpn(field(kAlpn));
    p.fingerprint = field(kFp);
    p.uri = text;
    return true;
}

bool readShadowsocks(const QString &text, ProxyProfile &p)
{
    const QStringView t(text);
    const qsizetype hash = t.indexOf(u'#');
    QString name;
    if (hash >= 0) {
        const std::optional<QString> decoded = percentDecodeStrict(t.sliced(hash + 1));
        if (!decoded)
            return false;
        name = *decoded;
    }
    QStringView body = t.sliced(5, (hash < 0 ? t.size() : hash) - 5);
    const qsizetype question = body.indexOf(u'?');
    if (question >= 0)
        body = body.first(question);

    QString userInfo;
    QString hostPort;
    const qsizetype at = body.lastIndexOf(u'@');
    if (at >= 0) {
        const QStringView rawUser = body.first(at);
        std::optional<QString> user = tryB64(rawUser);
        if (!user)
            user = percentDecodeStrict(rawUser);
        if (!user)
            return false;
        userInfo = *user;
        // The plugin form writes "host:port/?plugin=..."; the "/" before the cut query is no
        // part of the port.
        QStringView hp = body.sliced(at + 1);
        if (question >= 0 && hp.endsWith(u'/'))
            hp.chop(1);
        hostPort = hp.toString();
    } else {
        const std::optional<QString> decoded = tryB64(body);
        if (!decoded)
            return false;
        const qsizetype dAt = decoded->lastIndexOf(u'@');
        if (dAt < 0)
            return false;
        userInfo = decoded->first(dAt);
        hostPort = decoded->sliced(dAt + 1);
    }
    const qsizetype colon = userInfo.indexOf(u':');
    if (colon < 0)
        return false;
    const qsizetype portColon = hostPort.lastIndexOf(u':');
    if (portColon < 0)
        return false;
    const std::optional<qint64> port = parseIntText(QStringView(hostPort).sliced(portColon + 1));
    if (!port)
        return false;

    p.type = ProxyType::shadowsocks;
    p.server = hostPort.first(portColon);
    p.port = *port;
    p.method = userInfo.first(colon);
    p.password = userInfo.sliced(colon + 1);
    p.name = name.isEmpty() ? p.server : name;
    p.uri = text;
    return true;
}

bool readHysteria2(const QString &text, ProxyProfile &p)
{
    // "hy2://" reads as "hysteria2://"; the scheme itself plays no further part.
    const std::optional<Link> link = readLink(text);
    if (!link)
        return false;
    baseProfile(p, ProxyType::hysteria2, *link, text, 443);
    p.password = link->userInfo();
    p.sni = link->qFirst(u"sni", u"peer", &p.server);
    p.alpn = alpn(link->q(u"alpn"));
    p.allowInsecure = link->flag(u"insecure");
    p.obfsPassword = link->q(u"obfs-password");
    if (const std::optional<QString> up = link->q(u"upmbps"))
        p.upMbps = parseIntText(*up);
    if (const std::optional<QString> down = link->q(u"downmbps"))
        p.downMbps = parseIntText(*down);
    p.tls = true;
    return true;
}

bool readTuic(const QString &text, ProxyProfile &p)
{
    const std::optional<Link> link = readLink(text);
    if (!link)
        return false;
    baseProfile(p, ProxyType::tuic, *link, text, 443);
    const QStringView user = link->uri.userInfo;
    const qsizetype colon = user.indexOf(u':');
    p.uuid = percentDecode(colon < 0 ? user : user.first(colon));
    p.password = colon < 0 ? QString() : percentDecode(user.sliced(colon + 1));
    p.sni = link->qFirst(u"sni", u"peer", &p.server);
    p.alpn = alpn(link->q(u"alpn"));
    p.allowInsecure = link->flag(u"allow_insecure") || link->query.isOneOf(u"insecure", {u"1"});
    p.congestionControl = link->qFirst(u"congestion_control", u"congestion");
    p.udpRelayMode = link->q(u"udp_relay_mode");
    p.tls = true;
    return true;
}

bool readAnytls(const QString &text, ProxyProfile &p)
{
    const std::optional<Link> link = readLink(text);
    if (!link)
        return false;
    baseProfile(p, ProxyType::anytls, *link, text, 443);
    p.password = link->userInfo();
    p.sni = link->qFirst(u"sni", u"peer", &p.server);
    p.alpn = alpn(link->q(u"alpn"));
    p.allowInsecure = link->flag(u"insecure") || link->query.isOneOf(u"allowInsecure", {u"1"});
    p.fingerprint = link->q(u"fp");
    p.tls = true;
    return true;
}

bool readWireguardLink(const QString &text, ProxyProfile &p)
{
    const std::optional<Link> link = readLink(text);
    if (!link)
        return false;
    baseProfile(p, ProxyType::wireguard, *link, text, 51820);
    const QString key = link->userInfo();
    p.privateKey = key.isEmpty() ? link->q(u"privatekey") : key;
    p.peerPublicKey = link->qFirst(u"publickey", u"peer");
    p.preSharedKey = link->q(u"presharedkey");
    if (const std::optional<QString> address = link->q(u"address")) {
        for (const QStringView item : QStringView(*address).split(u',', Qt::SkipEmptyParts))
            p.addresses.append(item.toString());
    }
    if (const std::optional<QString> reserved = link->q(u"reserved")) {
        for (const QStringView item : QStringView(*reserved).split(u',', Qt::SkipEmptyParts))
            p.reserved.append(parseIntText(item).value_or(0));
    }
    if (const std::optional<QString> mtu = link->q(u"mtu"))
        p.mtu = parseIntText(*mtu);
    if (const std::optional<QString> keepalive = link->q(u"keepalive"))
        p.keepalive = parseIntText(*keepalive);
    return true;
}

} // namespace

bool parser::parseTrimmedInto(const QString &t, ProxyProfile &p)
{
    if (const std::optional<ProxyType> type = linkType(t)) {
        switch (*type) {
        case ProxyType::vless:
            return readVless(t, p);
        case ProxyType::vmess:
            return readVmess(t, p);
        case ProxyType::trojan:
            return readTrojan(t, p);
        case ProxyType::shadowsocks:
            return readShadowsocks(t, p);
        case ProxyType::wireguard:
            return readWireguardLink(t, p);
        case ProxyType::hysteria2:
            return readHysteria2(t, p);
        case ProxyType::tuic:
            return readTuic(t, p);
        case ProxyType::anytls:
            return readAnytls(t, p);
        case ProxyType::raw:
            break;
        }
        return false;
    }
    std::optional<ProxyProfile> other;
    if (looksLikeWgIni(t))
        other = parseWgIni(t);
    else if (looksLikeJson(t))
        other = ConfigParser::parseJson(t);
    if (!other)
        return false;
    p = std::move(*other);
    return true;
}

std::optional<ProxyProfile> ConfigParser::parse(const QString &text)
{
    try {
        std::optional<ProxyProfile> out(std::in_place);
        if (!parseTrimmedInto(text.trimmed(), *out))
            out.reset();
        return out;
    } catch (...) {
        // Nothing below throws by design; running out of memory on a huge text is the one
        // exception left, and it too means "not a config".
        return std::nullopt;
    }
}

} // namespace zelvo
