// Everything that is not a single share link: JSON outbounds and engine configurations,
// WireGuard INI files, subscription bodies, and the classification of config texts.

#include "profiles/ConfigParser.h"

#include "profiles/ParserInternal.h"
#include "profiles/TextRules.h"

#include <QHash>
#include <QMutex>
#include <algorithm>
#include <cmath>
#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace zelvo {

using namespace parser;

namespace parser {

namespace {

// Reserves room for n profiles. A profile takes nearly a kilobyte, so a subscription of a
// hundred thousand configs fills close to a hundred megabytes in one go. On Linux such a list
// asks for transparent huge pages: one page fault per 2 MB instead of one per 4 KB, where each
// fault is costly in a virtual machine (about 3 ms per megabyte in small pages on one we measured).
// Without huge pages the advice changes nothing.
void reserveProfiles(QList<ProxyProfile> &list, qsizetype n)
{
    list.reserve(n);
#ifdef Q_OS_LINUX
    constexpr std::uintptr_t kPage = 4096;
    constexpr std::size_t kWorthIt = std::size_t(8) << 20;
    const std::size_t bytes = std::size_t(list.capacity()) * sizeof(ProxyProfile);
    if (bytes < kWorthIt)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(list.data());
    const std::uintptr_t from = (begin + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t to = (begin + bytes) & ~(kPage - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
}

bool isSpaceAt(QStringView s, qsizetype i) { return i < s.size() && isTrimSpace(s[i]); }

// Case-insensitive (ASCII) match of word at position i.
bool matchesWordAt(QStringView s, qsizetype i, QLatin1StringView word)
{
    if (s.size() - i < word.size())
        return false;
    return s.sliced(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// "[", optional whitespace, the word in any case, optional whitespace, "]" anywhere in text.
bool containsSection(QStringView s, QLatin1StringView word)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype open = s.indexOf(u'[', from);
        if (open < 0)
            return false;
        qsizetype i = open + 1;
        while (isSpaceAt(s, i))
            ++i;
        if (matchesWordAt(s, i, word)) {
            i += word.size();
            while (isSpaceAt(s, i))
                ++i;
            if (i < s.size() && s[i] == u']')
                return true;
        }
        // Whitespace skipped above is never skipped again: the next "[" lies beyond it or is
        // the character that stopped the skip.
        from = open + 1;
    }
}

// "#" or ";", whitespace, name / remark / title, whitespace, ":" or "=", whitespace, the name.
std::optional<QString> nameComment(QStringView line)
{
    qsizetype i = 1;
    while (isSpaceAt(line, i))
        ++i;
    qsizetype wordEnd = -1;
    for (const QLatin1StringView word : {QLatin1StringView("name"), QLatin1StringView("remark"),
                                         QLatin1StringView("title")}) {
        if (matchesWordAt(line, i, word)) {
            wordEnd = i + word.size();
            break;
        }
    }
    if (wordEnd < 0)
        return std::nullopt;
    i = wordEnd;
    while (isSpaceAt(line, i))
        ++i;
    if (i >= line.size() || (line[i] != u':' && line[i] != u'='))
        return std::nullopt;
    const QStringView rest = line.sliced(i + 1).trimmed();
    if (rest.isEmpty())
        return std::nullopt;
    return rest.toString();
}

} // namespace

bool containsSchemeSeparator(QStringView text)
{
    // Found through the vectorised search for ":" rather than a search for the whole text.
    for (qsizetype at = text.indexOf(u':'); at >= 0; at = text.indexOf(u':', at + 1)) {
        if (text.sliced(at + 1).startsWith(u"//"))
            return true;
    }
    return false;
}

bool looksLikeJson(QStringView text)
{
    const QStringView t = text.trimmed();
    return t.startsWith(u'{') || t.startsWith(u'[');
}

bool looksLikeWgIni(QStringView text)
{
    return containsSection(text, QLatin1StringView("interface"))
        && containsSection(text, QLatin1StringView("peer"));
}

QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    forEachLine(text, [&lines](QStringView line) {
        lines.append(line);
        return true;
    });
    return lines;
}

std::optional<ProxyProfile> parseWgIni(const QString &text)
{
    QHash<QString, QString> iface;
    QHash<QString, QString> peer;
    QString section;
    std::optional<QString> name;
    for (const QStringView rawLine : splitLines(text)) {
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'#') || line.startsWith(u';')) {
            if (!name)
                name = nameComment(line);
            continue;
        }
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.sliced(1, line.size() - 2).trimmed().toString().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        QHash<QString, QString> *table = section == u"interface" ? &iface
                                       : section == u"peer"      ? &peer
                                                                 : nullptr;
        if (table)
            table->insert(line.first(eq).trimmed().toString().toLower(), line.sliced(eq + 1).trimmed().toString());
    }

    const QString endpoint = peer.value(QStringLiteral("endpoint")).trimmed();
    if (endpoint.isEmpty() || !iface.contains(QStringLiteral("privatekey"))
        || !peer.contains(QStringLiteral("publickey")))
        return std::nullopt;
    const auto [host, port] = splitHostPort(endpoint);
    if (host.isEmpty())
        return std::nullopt;

    ProxyProfile p;
    p.type = ProxyType::wireguard;
    p.name = name && !name->isEmpty() ? *name : host;
    p.server = host;
    p.port = port;
    p.privateKey = iface.value(QStringLiteral("privatekey"));
    p.peerPublicKey = peer.value(QStringLiteral("publickey"));
    if (const auto it = peer.constFind(QStringLiteral("presharedkey")); it != peer.constEnd())
        p.preSharedKey = *it;
    if (const auto it = iface.constFind(QStringLiteral("address")); it != iface.constEnd()) {
        for (const QStringView item : QStringView(*it).split(u',')) {
            const QStringView t = item.trimmed();
            if (!t.isEmpty())
                p.addresses.append(t.toString());
        }
    }
    if (const auto it = peer.constFind(QStringLiteral("reserved")); it != peer.constEnd()) {
        // Items that are not integers read as 0, and such zeros are dropped unless the text
        // itself has a "0" in it.
        QList<qint64> values;
        for (const QStringView item : QStringView(*it).split(u','))
            values.append(parseIntText(item.trimmed()).value_or(0));
        const bool keepZeros = it->contains(u'0');
        for (const qint64 v : values) {
            if (v != 0 || keepZeros)
                p.reserved.append(v);
        }
    }
    if (const auto it = iface.constFind(QStringLiteral("mtu")); it != iface.constEnd())
        p.mtu = parseIntText(*it);
    if (const auto it = peer.constFind(QStringLiteral("persistentkeepalive")); it != peer.constEnd())
        p.keepalive = parseIntText(*it);
    p.hasName = name.has_value();
    p.uri = text;
    return p;
}

namespace {

// The first item of a list: the value is a non-empty array whose first item is an object.
JsonView::Index firstObject(const JsonView &doc, JsonView::Index list)
{
    const JsonView::Index first = doc.firstItem(list);
    return doc.isObject(first) ? first : JsonView::kNone;
}

QString nonEmptyOr(const std::optional<QString> &a, const std::optional<QString> &b, const QString &fallback)
{
    if (a && !a->isEmpty())
        return *a;
    if (b && !b->isEmpty())
        return *b;
    return fallback;
}

std::optional<QString> firstOf(std::initializer_list<std::optional<QString>> values)
{
    for (const auto &v : values) {
        if (v)
            return v;
    }
    return std::nullopt;
}

QStringList alpnOfArray(const JsonView &doc, JsonView::Index list)
{
    if (!doc.isArray(list))
        return {};
    QStringList items;
    for (const JsonView::Index item : doc.items(list))
        items.append(doc.text(item).value_or(QStringLiteral("null")));
    return alpn(items.join(u','));
}

std::optional<ProxyProfile> v2rayOutbound(const JsonView &doc, JsonView::Index o, const QString &uri)
{
    using Index = JsonView::Index;
    auto member = [&doc](Index object, const char *key) { return doc.member(object, QLatin1StringView(key)); };
    auto text = [&doc, &member](Index object, const char *key) { return doc.text(member(object, key)); };

    const QString protocol = text(o, "protocol").value_or(QString()).toLower();
    const Index settings = member(o, "settings");
    const Index streamMember = member(o, "streamSettings");
    // A missing stream reads like an empty one: every member of it is missing.
    const Index stream = doc.isObject(streamMember) ? streamMember : JsonView::kNone;

    const std::optional<QString> headerType = text(member(member(stream, "tcpSettings"), "header"), "type");
    const QString network = netH(text(stream, "network"), headerType);
    const QString security = text(stream, "security").value_or(QStringLiteral("none")).toLower();
    const Index tlsS = member(stream, "tlsSettings");
    const Index realityS = member(stream, "realitySettings");
    const Index wsS = member(stream, "wsSettings");
    const Index grpcS = member(stream, "grpcSettings");
    const Index xhttpS = member(stream, "xhttpSettings");
    const Index huS = member(stream, "httpupgradeSettings");

    ProxyProfile p;
    p.uri = uri;
    p.network = network;
    auto setServer = [&p, &text](Index entry) {
        p.server = text(entry, "address").value_or(QString());
        const std::optional<QString> port = text(entry, "port");
        p.port = port ? parseIntText(*port).value_or(443) : 443;
    };

    if (protocol == u"vless" || protocol == u"vmess") {
        const Index entry = firstObject(doc, member(settings, "vnext"));
        const Index user = firstObject(doc, member(entry, "users"));
        p.type = protocol == u"vless" ? ProxyType::vless : ProxyType::vmess;
        p.name = nonEmptyOr(text(o, "tag"), text(entry, "address"), QStringLiteral("imported"));
        setServer(entry);
        p.uuid = text(user, "id");
        p.alterId = parseIntText(text(user, "alterId").value_or(QString())).value_or(0);
        p.cipher = text(user, "security");
        p.flow = text(user, "flow").value_or(QString());
        p.path = firstOf({text(wsS, "path"), text(huS, "path"), text(xhttpS, "path")});
        p.host = firstOf({doc.text(member(member(wsS, "headers"), "Host"), &p.server), text(huS, "host"), text(xhttpS, "host")});
        p.serviceName = text(grpcS, "serviceName");
        p.mode = text(xhttpS, "mode");
        p.tls = security == u"tls" || security == u"reality";
        p.sni = firstOf({doc.text(member(tlsS, "serverName"), &p.server), text(realityS, "serverName")});
        p.alpn = alpnOfArray(doc, member(tlsS, "alpn"));
        p.fingerprint = firstOf({text(tlsS, "fingerprint"), text(realityS, "fingerprint")});
        p.allowInsecure = doc.isTrue(member(tlsS, "allowInsecure"));
        p.publicKey = text(realityS, "publicKey");
        p.shortId = text(realityS, "shortId");
        return p;
    }
    if (protocol == u"trojan") {
        const Index entry = firstObject(doc, member(settings, "servers"));
        p.type = ProxyType::trojan;
        p.name = nonEmptyOr(text(entry, "address"), std::nullopt, QStringLiteral("imported"));
        setServer(entry);
        p.password = text(entry, "password");
        p.path = text(wsS, "path");
        p.host = text(member(wsS, "headers"), "Host");
        p.serviceName = text(grpcS, "serviceName");
        p.tls = security != u"none";
        p.sni = text(tlsS, "serverName");
        p.alpn = alpnOfArray(doc, member(tlsS, "alpn"));
        p.fingerprint = text(tlsS, "fingerprint");
        p.allowInsecure = doc.isTrue(member(tlsS, "allowInsecure"));
        return p;
    }
    if (protocol == u"shadowsocks") {
        const Index entry = firstObject(doc, member(settings, "servers"));
        p.type = ProxyType::shadowsocks;
        p.name = nonEmptyOr(text(entry, "address"), std::nullopt, QStringLiteral("imported"));
        setServer(entry);
        p.method = text(entry, "method");
        p.password = text(entry, "password");
        p.network = QStringLiteral("tcp");
        return p;
    }
    return std::nullopt;
}

} // namespace

std::optional<ProxyProfile> fromJsonObject(const JsonView &doc, JsonView::Index o, const QString &uri)
{
    using Index = JsonView::Index;
    enum Key { kOutbounds, kProtocol, kSettings, kType, kServer, kServerPort, kTag, kKeyCount };
    static constexpr QLatin1StringView keys[kKeyCount] = {
        QLatin1StringView("outbounds"), QLatin1StringView("protocol"), QLatin1StringView("settings"),
        QLatin1StringView("type"),      QLatin1StringView("server"),   QLatin1StringView("server_port"),
        QLatin1StringView("tag"),
    };
    Index values[kKeyCount];
    doc.members(o, keys, kKeyCount, values);

    if (doc.isArray(values[kOutbounds])) {
        // A whole engine configuration: its first usable proxy outbound.
        for (const Index item : doc.items(values[kOutbounds])) {
            if (!doc.isObject(item))
                continue;
            const std::optional<QString> type = doc.text(doc.member(item, QLatin1StringView("type")));
            if (!type || *type == u"direct" || *type == u"block" || *type == u"dns" || *type == u"selector"
                || *type == u"urltest")
                continue;
            if (std::optional<ProxyProfile> p = fromJsonObject(doc, item, doc.dump(item)))
                return p;
        }
        return std::nullopt;
    }
    if (doc.isString(values[kProtocol]) && doc.isObject(values[kSettings]))
        return v2rayOutbound(doc, o, uri);
    if (!doc.isString(values[kType]))
        return std::nullopt;

    // An outbound in the engine's own format, kept as it is.
    std::optional<ProxyProfile> out(std::in_place);
    ProxyProfile &p = *out;
    p.type = ProxyType::raw;
    p.server = doc.text(values[kServer]).value_or(QString());
    const std::optional<qint64> port = parseIntText(doc.text(values[kServerPort]).value_or(QString()));
    p.port = port && *port >= 1 ? *port : 443;
    const std::optional<QString> tag = doc.text(values[kTag]);
    p.name = tag.value_or(p.server);
    if (p.name.isEmpty())
        p.name = p.server.isEmpty() ? QStringLiteral("imported") : p.server;
    p.rawOutbound = doc.toJson(o);
    p.uri = uri;
    return out;
}

std::optional<QList<ProxyProfile>> tryParseJsonList(const JsonView &doc, qsizetype maxProfiles)
{
    if (!doc.isArray(doc.root()))
        return std::nullopt;
    const QList<JsonView::Index> items = doc.items(doc.root());
    const qsizetype stopAt = maxProfiles < 0 ? -1 : maxProfiles + 1;
    QList<ProxyProfile> out;
    reserveProfiles(out, stopAt < 0 ? items.size() : std::min(items.size(), stopAt));
    for (const JsonView::Index item : items) {
        if (!doc.isObject(item))
            continue;
        if (std::optional<ProxyProfile> p = fromJsonObject(doc, item, doc.dump(item)))
            out.append(std::move(*p));
        if (out.size() == stopAt)
            break;
    }
    return out;
}

} // namespace parser

std::optional<ProxyProfile> ConfigParser::parseJson(const QString &text)
{
    try {
        const QString t = text.trimmed();
        const std::optional<JsonView> doc = JsonView::read(t);
        if (!doc || !doc->isObject(doc->root()))
            return std::nullopt;
        return fromJsonObject(*doc, doc->root(), t);
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

// A subscription body as text: trimmed, and decoded when it is base64.
QString subscriptionBody(const QString &text)
{
    QString t = text.trimmed();
    if (!looksLikeJson(t) && !containsSchemeSeparator(t) && !looksLikeWgIni(t)) {
        if (std::optional<QString> decoded = tryB64(t))
            t = std::move(*decoded);
    }
    return t;
}

// A body that is one WireGuard INI file or JSON (an array of outbounds or one object).
bool isWholeBody(const QString &body) { return looksLikeWgIni(body) || looksLikeJson(body); }

QList<ProxyProfile> parseWholeBody(const QString &t, qsizetype maxProfiles)
{
    if (looksLikeWgIni(t)) {
        if (std::optional<ProxyProfile> p = parseWgIni(t))
            return {std::move(*p)};
        return {};
    }
    // A JSON array of outbounds, else one JSON object; the text is read once for both.
    const QString json = t.trimmed();
    const std::optional<JsonView> doc = JsonView::read(json);
    if (!doc)
        return {};
    if (std::optional<QList<ProxyProfile>> list = tryParseJsonList(*doc, maxProfiles))
        return std::move(*list);
    if (!doc->isObject(doc->root()))
        return {};
    if (std::optional<ProxyProfile> p = fromJsonObject(*doc, doc->root(), json))
        return {std::move(*p)};
    return {};
}

// Room for an item per line, counted loosely (CR LF counts twice): pages that are reserved but
// never written cost nothing. Line ends are found with the vectorised search for one character.
qsizetype lineCount(const QString &t)
{
    qsizetype lines = 1;
    for (qsizetype at = t.indexOf(u'\n'); at >= 0; at = t.indexOf(u'\n', at + 1))
        ++lines;
    if (t.contains(u'\r'))
        lines += t.count(u'\r');
    return lines;
}

// Reads each non-empty line of a body into a default profile that place() gives; keep(ok) is told
// whether it was a config and returns how many are kept so far. Stops once stopAt are kept.
template<typename Place, typename Keep>
void readLines(const QString &t, qsizetype stopAt, Place &&place, Keep &&keep)
{
    forEachLine(t, [&](QStringView line) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            return true;
        return keep(parseTrimmedInto(trimmed.toString(), place())) != stopAt;
    });
}

} // namespace

QList<ProxyProfile> ConfigParser::parseSubscription(const QString &text, qsizetype maxProfiles)
{
    const qsizetype stopAt = maxProfiles < 0 ? -1 : maxProfiles + 1;
    try {
        const QString t = subscriptionBody(text);
        if (isWholeBody(t))
            return parseWholeBody(t, maxProfiles);
        QList<ProxyProfile> out;
        const qsizetype lines = lineCount(t);
        reserveProfiles(out, stopAt < 0 ? lines : std::min(lines, stopAt));
        // Read straight into the list's next place, dropped again when the line is no config.
        readLines(t, stopAt, [&out]() -> ProxyProfile & { return out.emplaceBack(); },
                  [&out](bool ok) {
                      if (!ok)
                          out.removeLast();
                      return out.size();
                  });
        return out;
    } catch (...) {
        return {};
    }
}

QStringList ConfigParser::subscriptionTexts(const QString &text, qsizetype maxProfiles)
{
    const qsizetype stopAt = maxProfiles < 0 ? -1 : maxProfiles + 1;
    try {
        const QString t = subscriptionBody(text);
        QStringList out;
        if (isWholeBody(t)) {
            for (ProxyProfile &p : parseWholeBody(t, maxProfiles))
                out.append(std::move(p.uri));
            return out;
        }
        const qsizetype lines = lineCount(t);
        out.reserve(stopAt < 0 ? lines : std::min(lines, stopAt));
        // One profile at a time: its memory is used again by the next line's.
        std::optional<ProxyProfile> current;
        readLines(t, stopAt, [&current]() -> ProxyProfile & { return current.emplace(); },
                  [&out, &current](bool ok) {
                      if (ok)
                          out.append(std::move(current->uri));
                      return out.size();
                  });
        return out;
    } catch (...) {
        return {};
    }
}

bool ConfigParser::isPlaceholderHost(const QString &host)
{
    const QString h = host.trimmed();
    return h == u"1.1.1.1" || h == u"127.0.0.1" || h == u"0.0.0.0" || h == u"localhost" || h == u"::1";
}

namespace {

// A process-wide memo from trimmed config text to an answer. A table holding more than 500
// entries is emptied before the next one is stored.
class Memo
{
public:
    template<typename Compute>
    bool get(const QString &key, Compute compute)
    {
        {
            QMutexLocker lock(&m_mutex);
            const auto it = m_table.constFind(key);
            if (it != m_table.constEnd())
                return *it;
        }
        const bool value = compute();
        QMutexLocker lock(&m_mutex);
        if (m_table.size() > 500)
            m_table.clear();
        m_table.insert(key, value);
        return value;
    }

private:
    QMutex m_mutex;
    QHash<QString, bool> m_table;
};

Memo &infoUriCache()
{
    static Memo memo;
    return memo;
}

Memo &isWgCache()
{
    static Memo memo;
    return memo;
}

} // namespace

bool ConfigParser::isInfoUri(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    return infoUriCache().get(t, [&t] {
        const std::optional<ProxyProfile> p = parse(t);
        return p && !p->server.isEmpty() && isPlaceholderHost(p->server);
    });
}

bool isWireguardUri(const QString &uri)
{
    const QString t = uri.trimmed();
    if (t.isEmpty())
        return false;
    // A share link's scheme decides its type: only a WireGuard link has to be read.
    if (const std::optional<ProxyType> type = parser::linkType(t); type && *type != ProxyType::wireguard)
        return false;
    return isWgCache().get(t, [&t] {
        const std::optional<ProxyProfile> p = ConfigParser::parse(t);
        return p && p->type == ProxyType::wireguard;
    });
}

std::optional<qint64> estimatedPingMs(const QString &uri, std::optional<qint64> ms)
{
    if (!ms || !isWireguardUri(uri))
        return std::nullopt;
    // Half, rounded to the nearest integer with halves away from zero, and at least 1.
    const qint64 half = *ms <= 0 ? 0 : *ms / 2 + *ms % 2;
    return std::max<qint64>(half, 1);
}

} // namespace zelvo
