/*
 * Parses JSON text once into a flat list of nodes in document order, then answers lookups, text,
 * compact JSON and library values from slices of the kept text. A container node comes before its
 * contents, an object's contents alternate key and value, and a node's end is the index just past
 * its subtree, so a walk can hop over nested values. While reading, a slice that cannot be used as
 * it stands is marked irregular. The accessors copy regular slices directly and decode or rebuild
 * only irregular ones, so their results depend on the reader setting that flag correctly.
 */
#include "profiles/JsonView.h"

#include "profiles/TextRules.h"
#include "util/JsonRead.h"

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <array>

namespace zelvo::parser {

namespace {

// ASCII digits only: other Unicode digits are not part of JSON numbers and must be refused.
constexpr bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }

// ASCII characters that end the plain run of a string: controls, the quotation mark, the
// backslash. (Beyond ASCII only surrogates stop it.)
constexpr std::array<bool, 128> kStringStop = [] {
    std::array<bool, 128> t{};
    for (int c = 0; c < 0x20; ++c)
        t[std::size_t(c)] = true;
    t[std::size_t('"')] = t[std::size_t('\\')] = true;
    return t;
}();

// Gives 0 to 15 for either letter case and -1 for any other character, which hex4 passes on as its
// own failure.
int hexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four hexadecimal digits at s[at], or -1.
int hex4(const char16_t *s, qsizetype n, qsizetype at)
{
    // Checked before the loop so that an escape cut off by the end of the text is never read past
    // it.
    if (n - at < 4)
        return -1;
    int v = 0;
    for (qsizetype k = at; k < at + 4; ++k) {
        const int d = hexDigit(s[k]);
        if (d < 0)
            return -1;
        // Each digit shifts the earlier ones up by four bits: 00e9 runs through 0, 0, 14 and ends
        // at 14 * 16 + 9 = 233.
        v = v * 16 + d;
    }
    return v;
}

// A number token as the JSON library reads it, or a discarded value when it cannot (a float
// beyond the range of double). Only for the tokens that are not plain integers.
OJson numberValue(QStringView token)
{
    std::string s;
    s.reserve(std::size_t(token.size()));
    // Number tokens hold only ASCII characters, so narrowing each to char loses nothing.
    for (const QChar c : token)
        s.push_back(char(c.unicode()));
    // The last argument turns exceptions off, so a failed parse comes back as a discarded value
    // that the caller can test.
    return OJson::parse(s, nullptr, false);
}

// A plain integer token (at most 18 digits, not "-0") as the JSON library stores it: unsigned
// unless negative.
OJson plainInteger(QStringView token)
{
    const bool negative = token.startsWith(u'-');
    // Eighteen digits reach at most 999999999999999999, which is below the limit of a signed
    // 64-bit integer, so neither this sum nor the negation below can overflow.
    quint64 v = 0;
    for (qsizetype k = negative ? 1 : 0; k < token.size(); ++k)
        v = v * 10 + quint64(token[k].unicode() - '0');
    if (negative)
        return OJson(OJson::number_integer_t(-qint64(v)));
    return OJson(OJson::number_unsigned_t(v));
}

// Assumes ASCII and fills the result in place. The first character beyond ASCII abandons that
// attempt and converts the whole view through Qt, since the output is then longer than the input.
std::string utf8(QStringView s)
{
    std::string out;
    out.resize(std::size_t(s.size()));
    for (qsizetype k = 0; k < s.size(); ++k) {
        const char16_t c = s[k].unicode();
        if (c >= 0x80) {
            const QByteArray bytes = s.toUtf8();
            return std::string(bytes.constData(), std::size_t(bytes.size()));
        }
        out[std::size_t(k)] = char(c);
    }
    return out;
}

// A string as the JSON writer escapes it: quotation mark, backslash and control characters.
void appendEscaped(QStringView s, QString &out)
{
    static const char hex[] = "0123456789abcdef";
    out += u'"';
    // Start of the stretch not yet copied. Characters that need no escape are only passed over,
    // then appended in one piece when an escape or the end is reached.
    qsizetype run = 0;
    for (qsizetype k = 0; k < s.size(); ++k) {
        const char16_t c = s[k].unicode();
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out += s.sliced(run, k - run);
        run = k + 1;
        switch (c) {
        case '"': out += u"\\\""; break;
        case '\\': out += u"\\\\"; break;
        case 0x08: out += u"\\b"; break;
        case 0x09: out += u"\\t"; break;
        case 0x0A: out += u"\\n"; break;
        case 0x0C: out += u"\\f"; break;
        case 0x0D: out += u"\\r"; break;
        default:
            out += u"\\u00";
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 15]);
        }
    }
    out += s.sliced(run);
    out += u'"';
}

} // namespace

// Reads a document into its nodes: one recursive descent, each container at most
// kMaxJsonDepth deep like the capped reader, and values checked as strictly as the JSON library
// checks them.
class JsonViewReader
{
public:
    // Keeps a raw pointer into the document's text, so that text must not be modified or replaced
    // while the reader is in use.
    explicit JsonViewReader(JsonView &doc)
        : m_doc(doc), m_s(reinterpret_cast<const char16_t *>(doc.m_text.constData())), m_n(doc.m_text.size())
    {
    }

    // A lone surrogate inside a string: the capped reader reads the UTF-8 form of the text, in
    // which Qt writes each of them as "?".
    bool loneSurrogate = false;

    // Succeeds only if one value fills the text apart from white space around it. A failure leaves
    // the nodes read so far in the document, so the caller must discard it.
    bool document()
    {
        // A byte order mark at the very start is skipped; a NUL character after the value ends
        // the input, as it does for the JSON library.
        if (m_n > 0 && m_s[0] == 0xFEFF)
            m_i = 1;
        if (!value(0))
            return false;
        skipSpace();
        return m_i == m_n || m_s[m_i] == 0;
    }

private:
    using Kind = JsonView::Kind;
    using Index = JsonView::Index;

    // Appends a node as a leaf whose subtree is just itself; container() corrects end, length and
    // count later. The index is returned rather than a reference because the next append may move
    // the nodes.
    Index add(Kind kind, qsizetype begin, qsizetype length, bool irregular = false)
    {
        // Written in place: a node built aside and copied in costs more than the rest of
        // reading a short string.
        const Index index = Index(m_doc.m_nodes.size());
        JsonView::Node &node = m_doc.m_nodes.emplace_back();
        node.kind = kind;
        node.irregular = irregular;
        node.begin = begin;
        node.length = length;
        node.end = index + 1;
        return index;
    }

    void skipSpace()
    {
        // A gap counts once, however long. Space in front of a value is counted before that
        // value's container takes its snapshot, so it makes only the enclosing containers
        // irregular.
        const qsizetype from = m_i;
        while (m_i < m_n) {
            const char16_t c = m_s[m_i];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_i;
        }
        if (m_i != from)
            ++m_irregular;
    }

    // On success the position is just past the value, and its nodes are appended. What follows is
    // left for the caller to check, so a stray character such as the x in truex is refused there.
    bool value(int depth)
    {
        skipSpace();
        if (m_i >= m_n)
            return false;
        switch (m_s[m_i]) {
        case '{': return container(depth, Kind::Object);
        case '[': return container(depth, Kind::Array);
        case '"': return string();
        case 't': return literal(u"true", Kind::True);
        case 'f': return literal(u"false", Kind::False);
        case 'n': return literal(u"null", Kind::Null);
        default:
            return (m_s[m_i] == '-' || isDigit(m_s[m_i])) && number();
        }
    }

    bool literal(QStringView word, Kind kind)
    {
        // The length test must come first, or the comparison could read past the end of the text.
        if (m_n - m_i < word.size() || QStringView(m_s + m_i, word.size()) != word)
            return false;
        add(kind, m_i, word.size());
        m_i += word.size();
        return true;
    }

    bool number()
    {
        const qsizetype begin = m_i;
        const bool negative = m_s[m_i] == '-';
        if (negative)
            ++m_i;
        if (m_i >= m_n)
            return false;
        // A leading zero stands alone. In [012] the token ends after the 0, and container() then
        // fails because it finds neither a comma nor the closing bracket.
        if (m_s[m_i] == '0') {
            ++m_i;
        } else if (isDigit(m_s[m_i])) {
            while (m_i < m_n && isDigit(m_s[m_i]))
                ++m_i;
        } else {
            return false;
        }
        bool integer = true;
        // Returns whether at least one digit was consumed, which refuses 1. and 1e+ since a
        // fraction and an exponent both need digits.
        auto digits = [this] {
            const qsizetype from = m_i;
            while (m_i < m_n && isDigit(m_s[m_i]))
                ++m_i;
            return m_i > from;
        };
        if (m_i < m_n && m_s[m_i] == '.') {
            integer = false;
            ++m_i;
            if (!digits())
                return false;
        }
        if (m_i < m_n && (m_s[m_i] == 'e' || m_s[m_i] == 'E')) {
            integer = false;
            ++m_i;
            if (m_i < m_n && (m_s[m_i] == '+' || m_s[m_i] == '-'))
                ++m_i;
            if (!digits())
                return false;
        }
        const qsizetype length = m_i - begin;
        const qsizetype digitCount = length - (negative ? 1 : 0);
        // A plain token is already spelled as the writer would spell it and fits plainInteger. So
        // 443 is plain, while 1.50, 1e3, -0 and a 19-digit integer go through the JSON library.
        const bool plain = integer && digitCount <= 18 && !(negative && m_s[begin + 1] == '0');
        // The JSON library refuses a float beyond the range of double.
        if (!plain && numberValue(QStringView(m_s + begin, length)).is_discarded())
            return false;
        add(Kind::Number, begin, length, !plain);
        if (!plain)
            ++m_irregular;
        return true;
    }

    // Entered on the backslash and left just past the whole escape. It only checks; stringOf()
    // decodes later and relies on every escape having passed here.
    bool escape()
    {
        ++m_i; // the backslash
        if (m_i >= m_n)
            return false;
        switch (m_s[m_i]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            ++m_i;
            return true;
        case 'u': {
            // The position is on the u, so the digits start one further on, and the step of 5
            // below covers the u and its four digits.
            const int cp = hex4(m_s, m_n, m_i + 1);
            if (cp < 0)
                return false;
            m_i += 5;
            if (cp >= 0xDC00 && cp <= 0xDFFF)
                return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                // A high surrogate must be followed by an escaped low one.
                if (m_n - m_i < 2 || m_s[m_i] != '\\' || m_s[m_i + 1] != 'u')
                    return false;
                // A malformed low half gives -1, which the range test below also refuses. The step
                // of 6 then passes the backslash, the u and four digits.
                const int low = hex4(m_s, m_n, m_i + 2);
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                m_i += 6;
            }
            return true;
        }
        default:
            return false;
        }
    }

    bool string()
    {
        // The slice starts after the opening quotation mark and ends before the closing one,
        // unlike a container's slice, which includes its brackets. Code that writes JSON must add
        // the marks back.
        const qsizetype begin = ++m_i;
        bool escaped = false;
        while (true) {
            // The plain characters, in a loop of its own over local copies.
            const char16_t *const s = m_s;
            const qsizetype n = m_n;
            qsizetype i = m_i;
            while (i < n) {
                const char16_t c = s[i];
                // The mask keeps the top five bits, so the test matches exactly 0xD800 to 0xDFFF,
                // both halves of surrogate pairs. The table has 128 entries, hence the range check
                // before it is indexed.
                if (c < 128 ? kStringStop[c] : (c & 0xF800) == 0xD800)
                    break;
                ++i;
            }
            m_i = i;
            if (m_i >= m_n)
                return false;
            const char16_t c = m_s[m_i];
            if (c == '"')
                break;
            if (c < 0x20)
                return false;
            if (c == '\\') {
                escaped = true;
                if (!escape())
                    return false;
                continue;
            }
            if (c >= 0xD800 && c <= 0xDFFF) {
                // A raw surrogate pair is valid text and is taken as two units, leaving the string
                // regular.
                if (c <= 0xDBFF && m_i + 1 < m_n && m_s[m_i + 1] >= 0xDC00 && m_s[m_i + 1] <= 0xDFFF) {
                    m_i += 2;
                    continue;
                }
                // Reading stops here, but the flag tells read() to try again with converted text
                // instead of reporting invalid JSON.
                loneSurrogate = true;
                return false;
            }
            ++m_i;
        }
        add(Kind::String, begin, m_i - begin, escaped);
        if (escaped)
            ++m_irregular;
        ++m_i;
        return true;
    }

    bool container(int depth, Kind kind)
    {
        // The root has depth 0, so containers nest at most kMaxJsonDepth levels, which also bounds
        // the recursion. Scalars add no level and are not tested.
        if (depth >= int(kMaxJsonDepth))
            return false;
        const bool object = kind == Kind::Object;
        const char16_t close = object ? '}' : ']';
        // Added before its contents so that it precedes them in the list. Its length, end and
        // count are unknown until the closing bracket.
        const Index self = add(kind, m_i, 0);
        // Comparing against this snapshot at the end shows whether anything irregular occurred
        // inside, at any depth. In {"a":{"b": 1},"c":[2]} the space marks the inner and outer
        // objects, but not the array.
        const qint64 irregularBefore = m_irregular;
        ++m_i;
        qsizetype count = 0;
        skipSpace();
        if (m_i < m_n && m_s[m_i] == close) {
            ++m_i;
        } else {
            while (true) {
                if (object) {
                    skipSpace();
                    if (m_i >= m_n || m_s[m_i] != '"' || !string())
                        return false;
                    skipSpace();
                    if (m_i >= m_n || m_s[m_i] != ':')
                        return false;
                    ++m_i;
                }
                if (!value(depth + 1))
                    return false;
                // Counts items of an array but pairs of an object, so an object with count 2 has
                // two keys and two values below it.
                ++count;
                skipSpace();
                // After a comma another element is required: a closing bracket is neither the
                // quotation mark of a key nor the start of a value, so trailing commas are
                // refused.
                if (m_i < m_n && m_s[m_i] == ',') {
                    ++m_i;
                    continue;
                }
                if (m_i < m_n && m_s[m_i] == close) {
                    ++m_i;
                    break;
                }
                return false;
            }
        }
        // The reference is taken only now, because appending the contents may have moved the
        // nodes.
        JsonView::Node &node = m_doc.m_nodes[self];
        node.count = count;
        node.end = Index(m_doc.m_nodes.size());
        node.length = m_i - node.begin;
        // Must follow the assignment of count, which hasRepeatedKeys() uses to walk the pairs.
        node.repeatedKeys = object && count > 1 && m_doc.hasRepeatedKeys(self);
        node.irregular = m_irregular != irregularBefore || node.repeatedKeys;
        // Counted as well so that every enclosing container becomes irregular; otherwise one of
        // them would be dumped as a raw slice with the repeated key still in it.
        if (node.repeatedKeys)
            ++m_irregular;
        return true;
    }

    JsonView &m_doc;
    const char16_t *m_s;
    qsizetype m_n;
    qsizetype m_i = 0;
    // Counts what keeps a container's slice from being its compact JSON: white space between
    // tokens, escapes, numbers the writer spells differently, repeated keys.
    qint64 m_irregular = 0;
};

// Nodes store offsets, not pointers, so they stay valid when the document is returned.
std::optional<JsonView> JsonView::read(const QString &text)
{
    JsonView doc;
    doc.m_text = text;
    // Outbounds run to a node per 20 to 30 characters; a guess saves most regrowth.
    doc.m_nodes.reserve(std::size_t(std::min<qsizetype>(text.size() / 16 + 8, 1 << 20)));
    JsonViewReader reader(doc);
    if (reader.document())
        return doc;
    // The conversion leaves no lone surrogate, so this recursion goes only one level deeper. The
    // nodes then refer to the converted text, which the new document keeps.
    if (reader.loneSurrogate)
        return read(QString::fromUtf8(text.toUtf8()));
    return std::nullopt;
}

bool JsonView::hasRepeatedKeys(Index object) const
{
    const Node &node = m_nodes[object];
    QVarLengthArray<QStringView, 16> keys;
    QList<QString> decoded; // escaped keys; the views point into these strings' data
    Index k = object + 1;
    for (qsizetype m = 0; m < node.count; ++m) {
        const Node &key = m_nodes[k];
        if (key.irregular) {
            decoded.append(stringOf(k));
            keys.append(decoded.constLast());
        } else {
            keys.append(slice(key));
        }
        // The value sits right after its key, and its end is the next key, whatever is nested in
        // the value.
        k = m_nodes[k + 1].end;
    }
    // A first look through a 128-bit mask of length and end characters: keys that differ there
    // differ, and most objects are settled by it.
    quint64 seen[2] = {0, 0};
    bool clash = false;
    for (const QStringView key : keys) {
        // For the key ab this is 2 * 7 + 97 * 3 + 98 * 5 = 795, which selects bit 27 of word 0.
        // Equal keys always select the same bit, so no clash proves that all keys differ, while a
        // clash proves nothing and leads to the exact checks below.
        const unsigned h = key.isEmpty() ? 0 : unsigned(key.size() * 7 + key.front().unicode() * 3 + key.back().unicode() * 5);
        const quint64 bit = quint64(1) << (h % 64);
        quint64 &word = seen[(h / 64) % 2];
        clash = clash || (word & bit);
        word |= bit;
    }
    if (!clash)
        return false;
    if (keys.size() <= 32) {
        // An open hash of at most 32 keys in 64 places on the stack.
        constexpr int kPlaces = 64;
        qint8 table[kPlaces];
        std::fill(std::begin(table), std::end(table), qint8(-1));
        for (qsizetype a = 0; a < keys.size(); ++a) {
            const QStringView key = keys[a];
            unsigned h = unsigned(key.size());
            for (const QChar c : key)
                h = h * 31 + c.unicode();
            // Linear probing that wraps at the end. With at most 32 keys the table is never more
            // than half full, so an empty place is always found and the loop ends.
            for (unsigned place = h % kPlaces;; place = (place + 1) % kPlaces) {
                if (table[place] < 0) {
                    table[place] = qint8(a);
                    break;
                }
                const QStringView other = keys[table[place]];
                if (other.size() == key.size() && other == key)
                    return true;
            }
        }
        return false;
    }
    // For larger objects sorting brings equal keys next to each other, so comparing neighbours is
    // enough.
    std::sort(keys.begin(), keys.end(), [](QStringView a, QStringView b) { return a.compare(b) < 0; });
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

// Decodes a string node, key or value. A regular slice holds no escapes and is copied as it
// stands.
QString JsonView::stringOf(Index i) const
{
    const Node &node = m_nodes[i];
    const QStringView s = slice(node);
    if (!node.irregular)
        return s.toString();
    // Escapes were checked while reading.
    QString out;
    out.reserve(s.size());
    for (qsizetype k = 0; k < s.size(); ++k) {
        const QChar c = s[k];
        if (c != u'\\') {
            out += c;
            continue;
        }
        const char16_t e = s[++k].unicode();
        switch (e) {
        case 'b': out += QChar(0x08); break;
        case 'f': out += QChar(0x0C); break;
        case 'n': out += QChar(0x0A); break;
        case 'r': out += QChar(0x0D); break;
        case 't': out += QChar(0x09); break;
        case 'u':
            // Appends one UTF-16 unit per escape. An escaped surrogate pair needs no special case:
            // its two halves are appended one after the other and form the pair.
            out += QChar(char16_t(hex4(s.utf16(), s.size(), k + 1)));
            // Skips the four digits; the loop's own step moves on from the last one.
            k += 4;
            break;
        default: out += QChar(e); break; // '"', '\\' and '/'
        }
    }
    return out;
}

std::string JsonView::utf8Of(Index i) const
{
    const Node &node = m_nodes[i];
    return node.irregular ? utf8(stringOf(i)) : utf8(slice(node));
}

// Compares without building a string unless the key has escapes, in which case the lengths of
// slice and key say nothing about equality.
bool JsonView::keyIs(Index keyNode, QLatin1StringView key) const
{
    const Node &node = m_nodes[keyNode];
    if (node.irregular)
        return stringOf(keyNode) == key;
    if (node.length != key.size())
        return false;
    const char16_t *s = reinterpret_cast<const char16_t *>(m_text.constData()) + node.begin;
    for (qsizetype k = 0; k < node.length; ++k) {
        // Going through uchar keeps Latin-1 characters above 0x7F positive: 0xE9 must become
        // 0x00E9, not a sign-extended 0xFFE9.
        if (s[k] != char16_t(uchar(key.data()[k])))
            return false;
    }
    return true;
}

// Returns the index of the value, or kNone if the node is no object or lacks the key.
JsonView::Index JsonView::member(Index i, QLatin1StringView key) const
{
    if (!isObject(i))
        return kNone;
    const Node &node = m_nodes[i];
    Index found = kNone;
    Index k = i + 1;
    for (qsizetype m = 0; m < node.count; ++m) {
        if (keyIs(k, key)) {
            found = k + 1;
            // Without repeats the first match is final. With them the walk goes on, so the last
            // value wins, as in both members() functions.
            if (!node.repeatedKeys)
                break;
        }
        k = m_nodes[k + 1].end;
    }
    return found;
}

// Looks up several keys in one walk over the object. The values array needs room for count
// entries, and each key not found stays kNone.
void JsonView::members(Index i, const QLatin1StringView *keys, qsizetype count, Index *values) const
{
    std::fill(values, values + count, kNone);
    if (!isObject(i))
        return;
    const Node &node = m_nodes[i];
    for (Index k = i + 1; k < node.end; k = m_nodes[k + 1].end) {
        const Node &key = m_nodes[k];
        for (qsizetype w = 0; w < count; ++w) {
            // Lengths first: most pairs differ there, and an escaped key is never shorter.
            if (key.length < keys[w].size() || (!key.irregular && key.length != keys[w].size()))
                continue;
            if (keyIs(k, keys[w])) {
                values[w] = k + 1; // a later repeat of the key overwrites it
                // A key fills only the first matching entry, so the requested names must differ; a
                // second copy of a name would stay kNone.
                break;
            }
        }
    }
}

QList<JsonView::Index> JsonView::items(Index i) const
{
    QList<Index> out;
    if (!isArray(i))
        return out;
    const Node &node = m_nodes[i];
    out.reserve(node.count);
    // Hops over nested contents: for [[1,2],3] at index 0 the inner array is node 1 and ends at 4,
    // so the items are nodes 1 and 4.
    for (Index k = i + 1; k < node.end; k = m_nodes[k].end)
        out.append(k);
    return out;
}

// Requires an object node, because the walk takes nodes in pairs. Repeated keys are merged, each
// keeping its first position and its last value: {"a":1,"b":2,"a":3} gives a with 3, then b with
// 2.
QList<std::pair<JsonView::Index, JsonView::Index>> JsonView::members(Index i) const
{
    const Node &node = m_nodes[i];
    QList<std::pair<Index, Index>> out;
    out.reserve(node.count);
    QHash<QString, qsizetype> place; // repeated keys only
    for (Index k = i + 1; k < node.end; k = m_nodes[k + 1].end) {
        if (node.repeatedKeys) {
            const QString key = stringOf(k);
            const auto it = place.constFind(key);
            if (it != place.constEnd()) {
                out[*it].second = k + 1;
                continue;
            }
            // The size before the append is the position the new pair will take.
            place.insert(key, out.size());
        }
        out.append({k, k + 1});
    }
    return out;
}

// Gives a scalar or string as bare text, and arrays and objects as compact JSON; kNone and a JSON
// null give no value. If same already holds the identical text, that string is returned, which
// shares its data instead of allocating again.
std::optional<QString> JsonView::text(Index i, const QString *same) const
{
    if (i == kNone)
        return std::nullopt;
    const Node &node = m_nodes[i];
    switch (node.kind) {
    case Kind::Null: return std::nullopt;
    case Kind::True: return QStringLiteral("true");
    case Kind::False: return QStringLiteral("false");
    case Kind::String: {
        const QStringView plain = slice(node);
        if (!node.irregular && !plain.startsWith(QChar(0xFEFF))) {
            if (same && same->size() == plain.size() && QStringView(*same) == plain)
                return *same;
            return sharedText(plain);
        }
        // The UTF-8 reading of a string value drops a byte order mark at its start.
        QString s = stringOf(i);
        if (s.startsWith(QChar(0xFEFF)))
            s.remove(0, 1);
        return s;
    }
    default: return dump(i);
    }
}

QString JsonView::dump(Index i) const
{
    const Node &node = m_nodes[i];
    // A string's slice lacks its quotation marks, so even a regular string has to go through
    // dumpTo().
    if (!node.irregular && node.kind != Kind::String)
        return slice(node).toString();
    QString out;
    out.reserve(node.length + 2);
    dumpTo(i, out);
    return out;
}

void JsonView::dumpTo(Index i, QString &out) const
{
    const Node &node = m_nodes[i];
    switch (node.kind) {
    case Kind::String:
        if (node.irregular) {
            appendEscaped(stringOf(i), out);
        } else {
            out += u'"';
            out += slice(node);
            out += u'"';
        }
        return;
    case Kind::Number:
        if (node.irregular)
            out += dumpJson(numberValue(slice(node)));
        else
            out += slice(node);
        return;
    case Kind::Null:
    case Kind::True:
    case Kind::False:
        out += slice(node);
        return;
    case Kind::Array:
    case Kind::Object:
        break;
    }
    // A regular container is its own compact JSON and is copied whole, so the recursion descends
    // only along irregular branches.
    if (!node.irregular) {
        out += slice(node);
        return;
    }
    if (node.kind == Kind::Array) {
        out += u'[';
        for (Index k = i + 1; k < node.end; k = m_nodes[k].end) {
            if (k != i + 1)
                out += u',';
            dumpTo(k, out);
        }
        out += u']';
        return;
    }
    out += u'{';
    bool first = true;
    // Going through members() writes each repeated key once, with its last value.
    for (const auto &[key, value] : members(i)) {
        if (!first)
            out += u',';
        first = false;
        dumpTo(key, out);
        out += u':';
        dumpTo(value, out);
    }
    out += u'}';
}

// Builds a library value that owns its data and no longer depends on this document, recursing
// through the contents of arrays and objects.
OJson JsonView::toJson(Index i) const
{
    const Node &node = m_nodes[i];
    switch (node.kind) {
    case Kind::Null: return OJson(nullptr);
    case Kind::True: return OJson(true);
    case Kind::False: return OJson(false);
    // The flag set in number() decides: plainInteger does no checks of its own and would misread a
    // fraction, an exponent or an overlong integer.
    case Kind::Number: return node.irregular ? numberValue(slice(node)) : plainInteger(slice(node));
    case Kind::String: return OJson(utf8Of(i));
    case Kind::Array: {
        OJson out = OJson::array();
        auto &items = out.get_ref<OJson::array_t &>();
        items.reserve(std::size_t(node.count));
        for (Index k = i + 1; k < node.end; k = m_nodes[k].end)
            items.push_back(toJson(k));
        return out;
    }
    case Kind::Object: {
        OJson out = OJson::object();
        auto &object = out.get_ref<OJson::object_t &>();
        object.reserve(std::size_t(node.count));
        // Keys are unique here (members() merges repeats), so they are appended without the
        // ordered map's search for an existing key.
        for (const auto &[key, value] : members(i))
            object.emplace_back(utf8Of(key), toJson(value));
        return out;
    }
    }
    return OJson(nullptr);
}

} // namespace zelvo::parser
