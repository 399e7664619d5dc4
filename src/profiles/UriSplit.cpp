/*
 * Cuts a share link into its parts and looks up the pairs of its query. splitUri finds the borders
 * first, then checks the authority piece by piece with the small grammar tests above it, and one
 * failed test rejects the whole link. Of the texts it returns only the host is a copy; the others
 * are views into the link, still escaped. QueryItems also keeps views and decodes a value when it
 * is read, so the link's text must outlive both.
 */
#include "profiles/UriSplit.h"

#include "profiles/TextRules.h"

#include <utility>

namespace zelvo {

namespace {

constexpr bool isAlpha(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
constexpr bool isHex(char16_t c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool isUnreserved(char16_t c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
constexpr bool isSubDelim(char16_t c)
{
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

// unreserved / sub-delims, as a table over ASCII.
struct AuthorityTable {
    bool plain[128] = {};
    constexpr AuthorityTable()
    {
        for (char16_t c = 0; c < 128; ++c)
            plain[c] = isUnreserved(c) || isSubDelim(c);
    }
};
constexpr AuthorityTable kAuthority;

// unreserved / pct-encoded / sub-delims, and ":" when colonAllowed.
bool isValidComponent(QStringView s, bool colonAllowed)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if ((c < 128 && kAuthority.plain[c]) || (colonAllowed && c == ':'))
            continue;
        if (c == '%' && i + 2 < n && isHex(s[i + 1].unicode()) && isHex(s[i + 2].unicode())) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

// Each part holds one to three digits, at most 255, with no leading zero. The digit loop stops
// after three, so in "1234.1.1.1" the 4 stands where a dot is due and the address fails.
bool isIpv4(QStringView s)
{
    int parts = 0;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (true) {
        const qsizetype start = i;
        int value = 0;
        while (i < n && isDigit(s[i].unicode()) && i - start < 3)
            value = value * 10 + (s[i++].unicode() - '0');
        const qsizetype len = i - start;
        if (len == 0 || value > 255 || (len > 1 && s[start] == u'0'))
            return false;
        ++parts;
        if (i == n)
            return parts == 4;
        if (s[i] != u'.' || parts == 4)
            return false;
        ++i;
    }
}

bool isIpv6(QStringView s)
{
    int groups = 0;
    bool elided = false;
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (s.startsWith(u"::")) {
        elided = true;
        i = 2;
        if (i == n)
            return true;
    } else if (s.startsWith(u':')) {
        return false;
    }
    while (i < n) {
        const qsizetype start = i;
        while (i < n && isHex(s[i].unicode()))
            ++i;
        // Decimal digits are hex digits too, so the scan has already taken the first IPv4 part.
        // The check therefore goes back to start and runs to the end of the text, which makes the
        // dotted form the last thing allowed.
        if (i < n && s[i] == u'.') {
            // A trailing dotted IPv4 address stands for two groups.
            if (!isIpv4(s.mid(start)))
                return false;
            groups += 2;
            i = n;
            break;
        }
        const qsizetype len = i - start;
        if (len == 0 || len > 4)
            return false;
        ++groups;
        if (i == n)
            break;
        if (s[i] != u':')
            return false;
        ++i;
        if (i < n && s[i] == u':') {
            if (elided)
                return false;
            elided = true;
            ++i;
            if (i == n)
                break;
        } else if (i == n) {
            return false; // a single trailing ":"
        }
    }
    return elided ? groups < 8 : groups == 8;
}

bool isIpFuture(QStringView s)
{
    // "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
    if (s.size() < 4 || (s[0] != u'v' && s[0] != u'V'))
        return false;
    qsizetype i = 1;
    while (i < s.size() && isHex(s[i].unicode()))
        ++i;
    if (i == 1 || i >= s.size() - 1 || s[i] != u'.')
        return false;
    for (++i; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (!isUnreserved(c) && !isSubDelim(c) && c != ':')
            return false;
    }
    return true;
}

// Escapes are lowered along with the rest, not decoded: "%C3" in a host name comes out as "%c3".
QString asciiLower(QStringView s)
{
    QString out = s.toString();
    for (QChar &c : out) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    }
    return out;
}

} // namespace

std::optional<UriParts> splitUri(QStringView text)
{
    UriParts parts;
    // The scheme: a letter, then letters, digits, "+", "-" and "."; then "://".
    if (text.isEmpty() || !isAlpha(text[0].unicode()))
        return std::nullopt;
    qsizetype sep = 1;
    while (sep < text.size()) {
        const char16_t c = text[sep].unicode();
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            break;
        ++sep;
    }
    if (!text.sliced(sep).startsWith(u"://"))
        return std::nullopt;
    parts.scheme = text.first(sep);

    const qsizetype authStart = sep + 3;
    qsizetype authEnd = authStart;
    const qsizetype n = text.size();
    while (authEnd < n) {
        const char16_t c = text[authEnd].unicode();
        if (c == '/' || c == '?' || c == '#')
            break;
        ++authEnd;
    }
    QStringView authority = text.sliced(authStart, authEnd - authStart);

    // The rest: path up to "?" or "#", query up to "#", fragment.
    const qsizetype hashAt = text.indexOf(u'#', authEnd);
    const qsizetype restEnd = hashAt < 0 ? n : hashAt;
    // Searching only up to the "#" leaves a "?" inside the fragment alone: "#a?b" has no query.
    const qsizetype queryAt = text.first(restEnd).indexOf(u'?', authEnd);
    parts.path = text.sliced(authEnd, (queryAt < 0 ? restEnd : queryAt) - authEnd);
    if (queryAt >= 0) {
        parts.hasQuery = true;
        parts.query = text.sliced(queryAt + 1, restEnd - queryAt - 1);
    }
    if (hashAt >= 0) {
        parts.hasFragment = true;
        parts.fragment = text.sliced(hashAt + 1);
    }

    // The last "@" ends the user information. An earlier one then falls inside it and fails the
    // check, so "a@b@host" is rejected.
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        parts.hasUserInfo = true;
        parts.userInfo = authority.first(at);
        if (!isValidComponent(parts.userInfo, true))
            return std::nullopt;
        authority = authority.sliced(at + 1);
    }

    QStringView portText;
    bool hasPortSeparator = false;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        const QStringView literal = authority.sliced(1, close - 1);
        if (!isIpv6(literal) && !isIpFuture(literal))
            return std::nullopt;
        parts.host = asciiLower(literal);
        const QStringView after = authority.sliced(close + 1);
        if (!after.isEmpty()) {
            if (after[0] != u':')
                return std::nullopt;
            hasPortSeparator = true;
            portText = after.sliced(1);
        }
    } else {
        // Without brackets the first ":" starts the port. An unbracketed IPv6 address such as
        // 2001:db8::1 is thus read as host "2001" with port "db8::1" and rejected at the first
        // letter. An empty host passes.
        const qsizetype colon = authority.indexOf(u':');
        const QStringView host = colon < 0 ? authority : authority.first(colon);
        if (!isValidComponent(host, false))
            return std::nullopt;
        parts.host = asciiLower(host);
        if (colon >= 0) {
            hasPortSeparator = true;
            portText = authority.sliced(colon + 1);
        }
    }
    if (hasPortSeparator && !portText.isEmpty()) {
        qint64 port = 0;
        for (const QChar c : portText) {
            // Checked before multiplying, so that port * 10 + 9 still fits in 64 bits. The limit
            // is that of the type, not of a network port: "70000" comes back as 70000.
            if (!isDigit(c.unicode()) || port > (std::numeric_limits<qint64>::max() - 9) / 10)
                return std::nullopt;
            port = port * 10 + (c.unicode() - '0');
        }
        parts.port = port;
    }
    return parts;
}

// Appends items plainly until there are 32, then replays these through addIndexed in their order
// and sends later ones there directly. The order matters, as the last repeat wins.
QueryItems::QueryItems(QStringView query)
{
    forEach(query, [this](const Item &it) {
        if (m_indexed) {
            addIndexed(it);
            return;
        }
        m_items.append(it);
        if (m_items.size() == kIndexFrom) {
            m_indexed = true;
            // m_items is emptied before the loop, because addIndexed appends to it while the old
            // items are still being walked.
            for (const Item &first : std::exchange(m_items, {}))
                addIndexed(first);
        }
    });
}

void QueryItems::addIndexed(const Item &it)
{
    if (it.name.isEmpty())
        return; // never looked up
    QStringView name = it.name;
    if (it.nameEncoded) {
        // The hash key is a view, so the decoded name needs an owner. The list may move its
        // strings as it grows, but their characters stay where they are on the heap and the views
        // remain valid.
        m_decodedNames.append(percentDecode(it.name, true));
        name = m_decodedNames.constLast();
    }
    const auto found = m_lastByName.constFind(name);
    if (found != m_lastByName.constEnd()) {
        m_items[*found] = it;
        // The index keeps the key of the first occurrence, so the name just decoded has no view
        // pointing to it and can go.
        if (it.nameEncoded)
            m_decodedNames.removeLast();
        return;
    }
    m_items.append(it);
    m_lastByName.insert(name, m_items.size() - 1);
}

const QueryItems::Item *QueryItems::lastNamed(QStringView name) const
{
    if (m_indexed) {
        const auto found = m_lastByName.constFind(name);
        return found == m_lastByName.constEnd() ? nullptr : &m_items[*found];
    }
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        const Item &it = m_items[i];
        if (it.name.isEmpty())
            continue;
        if (it.nameEncoded ? percentDecode(it.name, true) == name
                           : it.name.size() == name.size() && it.name == name)
            return &it;
    }
    return nullptr;
}

// Absent means that the name does not occur; an item "a" without "=" yields an empty string
// instead. Only "%" and "+" change in form decoding, so a value without them can be returned as an
// existing QString that shares its characters.
std::optional<QString> QueryItems::value(QStringView name, const QString *same) const
{
    const Item *it = lastNamed(name);
    if (!it)
        return std::nullopt;
    const QStringView v = it->value;
    if (v.contains(u'%') || v.contains(u'+'))
        return percentDecode(v, true);
    if (same && same->size() == v.size() && QStringView(*same) == v)
        return *same;
    return sharedText(v);
}

// Compares the decoded value with case, so "True" doesn't match "true". A missing name is false,
// even if the accepted texts include an empty one.
bool QueryItems::isOneOf(QStringView name, std::initializer_list<QStringView> accepted) const
{
    const std::optional<QString> v = value(name);
    if (!v)
        return false;
    for (const QStringView a : accepted) {
        if (*v == a)
            return true;
    }
    return false;
}

} // namespace zelvo
