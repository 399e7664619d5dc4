#include "library/ConfigLabels.h"

#include "profiles/ConfigParser.h"
#include "profiles/ParserInternal.h"
#include "profiles/TextRules.h"
#include "profiles/UriSplit.h"

namespace zelvo {

using parser::decodeJson;
using parser::member;
using parser::textOf;

namespace {

constexpr char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Whether s holds the lower-case ASCII word at i, its letters in any case. Only ASCII letters
// fold: that is the same as lower-casing the text first, since no other character lower-cases to
// a letter of these words followed by the word's next letter.
bool matchesAt(QStringView s, qsizetype i, QLatin1StringView lower)
{
    if (s.size() - i < lower.size())
        return false;
    for (qsizetype k = 0; k < lower.size(); ++k) {
        if (asciiLower(s[i + k].unicode()) != lower[k].unicode())
            return false;
    }
    return true;
}

qsizetype indexOfLower(QStringView s, QLatin1StringView lower, qsizetype from = 0)
{
    // Qt's case-insensitive search folds more than ASCII, so each place it finds is checked.
    for (qsizetype i = from; (i = s.indexOf(lower, i, Qt::CaseInsensitive)) >= 0; ++i) {
        if (matchesAt(s, i, lower))
            return i;
    }
    return -1;
}

bool containsLower(QStringView s, QLatin1StringView lower) { return indexOfLower(s, lower) >= 0; }

struct LabelRule {
    QLatin1StringView pattern;
    QString label;
};

// The host of the first "Endpoint = host:port" of WireGuard INI text, the name in any case and
// blanks (line breaks too) around "=": what follows up to the first ":" when no blank comes
// before it. An IPv6 literal in brackets is taken whole, brackets included.
QStringView iniEndpointHost(QStringView s)
{
    constexpr QLatin1StringView kName("endpoint");
    constexpr qsizetype kMaxLiteral = 64;
    const qsizetype n = s.size();
    // A value that starts before this point lies inside a run already read up to a character
    // other than ":", and ends there too; reading it again would make hostile text quadratic.
    qsizetype readTo = 0;
    qsizetype at = 0;
    for (qsizetype from = 0; (at = indexOfLower(s, kName, from)) >= 0; from = at + 1) {
        qsizetype i = at + kName.size();
        while (i < n && isTrimSpace(s[i]))
            ++i;
        if (i >= n || s[i] != u'=')
            continue;
        ++i;
        while (i < n && isTrimSpace(s[i]))
            ++i;
        if (i < readTo)
            continue;
        if (i < n && s[i] == u'[') {
            qsizetype close = i + 1;
            while (close < n && close - i <= kMaxLiteral && s[close] != u']' && !isTrimSpace(s[close]))
                ++close;
            if (close + 1 < n && close > i + 1 && s[close] == u']' && s[close + 1] == u':')
                return s.sliced(i, close + 1 - i);
        }
        qsizetype end = i;
        while (end < n && s[end] != u':' && !isTrimSpace(s[end]))
            ++end;
        if (end > i && end < n && s[end] == u':')
            return s.sliced(i, end - i);
        readTo = end;
    }
    return {};
}

// The host named by a config text, before masking; empty when there is none.
QString hostOf(QStringView s)
{
    if (s.startsWith(u"vmess://")) {
        QStringView payload = s.sliced(8);
        if (const qsizetype hash = payload.indexOf(u'#'); hash >= 0)
            payload.truncate(hash);
        const std::optional<QByteArray> bytes = decodeBase64Padded(payload);
        if (!bytes)
            return {};
        // Bytes that are not UTF-8 read as U+FFFD, so that a damaged name keeps the host.
        const std::optional<OJson> json =
            isUtf8(*bytes) ? decodeJson(*bytes) : decodeJson(QStringView(QString::fromUtf8(*bytes)));
        if (!json || !json->is_object())
            return {};
        return textOf(member(&*json, "add")).value_or(QString());
    }
    if (s.startsWith(u'{') || s.startsWith(u'[')) {
        // A WireGuard INI file starts with "[" too: text that is no JSON is read as INI below.
        if (const std::optional<OJson> json = decodeJson(s))
            return jsonServer(*json).value_or(QString());
    }
    if (containsLower(s, QLatin1StringView("[peer]")))
        return iniEndpointHost(s).toString();
    const std::optional<UriParts> uri = splitUri(s);
    if (!uri)
        return {};
    // A Shadowsocks link of the older form carries "method:password@host:port" in base64 where
    // the host would stand; the parser reads the host out of it.
    if (uri->scheme.compare(u"ss", Qt::CaseInsensitive) == 0 && !uri->hasUserInfo) {
        const std::optional<ProxyProfile> p = ConfigParser::parse(s.toString());
        return p ? p->server : QString();
    }
    return uri->host;
}

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Four groups of one to three ASCII digits joined by ".".
bool isDottedQuad(QStringView h)
{
    int groups = 0;
    qsizetype i = 0;
    const qsizetype n = h.size();
    while (true) {
        const qsizetype start = i;
        while (i < n && i - start < 3 && isAsciiDigit(h[i]))
            ++i;
        if (i == start)
            return false;
        ++groups;
        if (i == n)
            return groups == 4;
        if (h[i] != u'.' || groups == 4)
            return false;
        ++i;
    }
}

// The first and the last character, a surrogate pair counting as one.
QStringView firstChar(QStringView s)
{
    return s.first(s.size() > 1 && s[0].isHighSurrogate() && s[1].isLowSurrogate() ? 2 : 1);
}
QStringView lastChar(QStringView s)
{
    const qsizetype n = s.size();
    return s.last(n > 1 && s[n - 1].isLowSurrogate() && s[n - 2].isHighSurrogate() ? 2 : 1);
}

QString joined(std::initializer_list<QStringView> parts)
{
    qsizetype size = 0;
    for (const QStringView p : parts)
        size += p.size();
    QString out;
    out.reserve(size);
    for (const QStringView p : parts)
        out += p;
    return out;
}

QString hideMiddle(QStringView s) { return joined({firstChar(s), u"***", lastChar(s)}); }

QString maskHost(QStringView h)
{
    if (h.isEmpty())
        return {};
    if (isDottedQuad(h))
        return joined({h.first(h.indexOf(u'.')), u".***.***.", h.sliced(h.lastIndexOf(u'.') + 1)});
    if (h.contains(u':')) {
        QStringView v = h;
        if (v.startsWith(u'['))
            v = v.sliced(1);
        if (v.endsWith(u']'))
            v.chop(1);
        // The first and the last of the non-empty pieces between ":".
        qsizetype firstStart = 0;
        while (firstStart < v.size() && v[firstStart] == u':')
            ++firstStart;
        qsizetype lastEnd = v.size();
        while (lastEnd > firstStart && v[lastEnd - 1] == u':')
            --lastEnd;
        if (firstStart < lastEnd) {
            qsizetype firstEnd = v.indexOf(u':', firstStart);
            if (firstEnd < 0)
                firstEnd = v.size();
            const qsizetype lastStart = v.lastIndexOf(u':', lastEnd - 1) + 1;
            if (firstEnd < lastStart) {
                return joined({v.sliced(firstStart, firstEnd - firstStart), u":****:",
                               v.sliced(lastStart, lastEnd - lastStart)});
            }
        }
    }
    const qsizetype firstDot = h.indexOf(u'.');
    if (firstDot < 0)
        return h.size() <= 4 ? h.toString() : hideMiddle(h);
    const qsizetype lastDot = h.lastIndexOf(u'.');
    if (firstDot == lastDot) {
        const QStringView name = h.first(firstDot);
        return name.size() > 2 ? joined({hideMiddle(name), h.sliced(firstDot)}) : h.toString();
    }
    return joined({h.first(firstDot), u".****.", h.sliced(lastDot + 1)});
}

} // namespace

QString configTypeLabel(const QString &text)
{
    static const LabelRule kLinks[] = {
        {QLatin1StringView("vless://"), QStringLiteral("VLESS")},
        {QLatin1StringView("vmess://"), QStringLiteral("VMESS")},
        {QLatin1StringView("trojan://"), QStringLiteral("TROJAN")},
        {QLatin1StringView("ss://"), QStringLiteral("SS")},
        {QLatin1StringView("ssr://"), QStringLiteral("SSR")},
        {QLatin1StringView("hysteria2://"), QStringLiteral("HY2")},
        {QLatin1StringView("hy2://"), QStringLiteral("HY2")},
        {QLatin1StringView("hysteria://"), QStringLiteral("HY")},
        {QLatin1StringView("tuic://"), QStringLiteral("TUIC")},
        {QLatin1StringView("wireguard://"), QStringLiteral("WG")},
        {QLatin1StringView("wg://"), QStringLiteral("WG")},
    };
    // Compact JSON only: a blank around the colon does not count.
    static const LabelRule kJson[] = {
        {QLatin1StringView(R"("type":"vless")"), QStringLiteral("VLESS")},
        {QLatin1StringView(R"("protocol":"vless")"), QStringLiteral("VLESS")},
        {QLatin1StringView(R"("type":"vmess")"), QStringLiteral("VMESS")},
        {QLatin1StringView(R"("protocol":"vmess")"), QStringLiteral("VMESS")},
        {QLatin1StringView(R"("type":"trojan")"), QStringLiteral("TROJAN")},
        {QLatin1StringView(R"("protocol":"trojan")"), QStringLiteral("TROJAN")},
        {QLatin1StringView(R"("type":"shadowsocks")"), QStringLiteral("SS")},
        {QLatin1StringView(R"("protocol":"shadowsocks")"), QStringLiteral("SS")},
        {QLatin1StringView(R"("type":"hysteria2")"), QStringLiteral("HY2")},
        {QLatin1StringView(R"("type":"wireguard")"), QStringLiteral("WG")},
        {QLatin1StringView(R"("type":"tuic")"), QStringLiteral("TUIC")},
    };
    const QStringView t = QStringView(text).trimmed();
    for (const LabelRule &rule : kLinks) {
        if (matchesAt(t, 0, rule.pattern))
            return rule.label;
    }
    if (containsLower(t, QLatin1StringView("[interface]")) && containsLower(t, QLatin1StringView("[peer]")))
        return QStringLiteral("WG");
    if (!t.startsWith(u'{') && !t.startsWith(u'['))
        return QStringLiteral("?");
    for (const LabelRule &rule : kJson) {
        if (containsLower(t, rule.pattern))
            return rule.label;
    }
    return QStringLiteral("JSON");
}

QString typeColor(const QString &label)
{
    if (label == u"VLESS")
        return QStringLiteral("accentLight");
    if (label == u"VMESS")
        return QStringLiteral("#FF2BE0A8");
    if (label == u"TROJAN")
        return QStringLiteral("#FFF6C453");
    if (label == u"SS" || label == u"SSR")
        return QStringLiteral("#FF60A5FA");
    if (label == u"WG")
        return QStringLiteral("#FFA3E635");
    if (label == u"HY2" || label == u"HY" || label == u"TUIC")
        return QStringLiteral("#FFFB923C");
    if (label == u"JSON")
        return QStringLiteral("#FFEC4899");
    return QStringLiteral("textFaint");
}

QString pingColor(qint64 ms)
{
    if (ms <= 750)
        return QStringLiteral("pingGood");
    if (ms > 1250)
        return QStringLiteral("pingBad");
    return QStringLiteral("pingMed");
}

std::optional<QString> jsonServer(const OJson &value)
{
    if (!value.is_object())
        return std::nullopt;
    const OJson *o = &value;
    if (const OJson *server = member(o, "server"); server && server->is_string())
        return fromStd(server->get_ref<const std::string &>());
    if (const OJson *settings = member(o, "settings"); settings && settings->is_object()) {
        for (const char *list : {"vnext", "servers"}) {
            const OJson *entries = member(settings, list);
            if (!entries || !entries->is_array() || entries->empty())
                continue;
            if (const OJson *address = member(&entries->front(), "address"); address && address->is_string())
                return fromStd(address->get_ref<const std::string &>());
        }
    }
    if (const OJson *outbounds = member(o, "outbounds"); outbounds && outbounds->is_array()) {
        for (const OJson &item : *outbounds) {
            std::optional<QString> server = jsonServer(item);
            if (server && !server->isEmpty())
                return server;
        }
    }
    return std::nullopt;
}

QString maskedHost(const QString &text)
{
    try {
        return maskHost(hostOf(QStringView(text).trimmed()));
    } catch (...) {
        // Nothing here throws by design; running out of memory on a huge text is the one
        // exception left, and it too means "no host to show".
        return {};
    }
}

} // namespace zelvo
