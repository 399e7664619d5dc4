/*
 * Reads and writes the text forms found in imported configs: integers, percent and form escapes,
 * base64 and UTF-8. The strict readers hand back an empty optional on bad input, while
 * percentDecode returns a string for whatever it is given. The percent decoders copy the text
 * straight through when nothing in it needs decoding. Two UTF-8 checkers apply the same limits,
 * one over a whole byte array and one a byte at a time, so a change to one belongs in the other
 * too. The only shared state is a table of common texts, built on first use and only read
 * afterwards.
 */
#include "profiles/TextRules.h"

#include <cstring>
#include <limits>

namespace zelvo {

namespace {

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isUtf8Valid(const unsigned char *p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: most of what passes here is ASCII.
        if (n - i >= 8) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            // The mask picks the top bit of each of the eight bytes, so zero means all are ASCII
            // whatever the machine's byte order. The copy goes through memcpy because p + i need
            // not be aligned for a 64-bit read.
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs extra + 1 bytes from i on; this keeps p[i + k] inside the array when
        // the input is cut off mid-character.
        if (n - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Catches what the lead byte alone can't: E0 80 80 yields 0, which is overlong for three
        // bytes, and ED A0 80 yields D800, a surrogate.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Appends "%XX" escapes for the UTF-8 bytes of text, keeping the characters keep() accepts.
template<typename Keep>
QString encodeWith(QStringView text, bool spaceAsPlus, Keep keep)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        // The ASCII test comes first, so keep() isn't asked about the bytes of a multi-byte
        // character. Those are escaped one by one: "é" becomes "%C3%A9".
        if (b < 0x80 && keep(char(b))) {
            out += QChar(b);
        } else if (b == ' ' && spaceAsPlus) {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

std::optional<qint64> parseIntText(QStringView text)
{
    qsizetype i = 0, end = text.size();
    while (i < end && isTrimSpace(text[i]))
        ++i;
    while (end > i && isTrimSpace(text[end - 1]))
        --end;
    bool negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    // Demands at least one character after the prefix. A bare "0x" therefore stays decimal and
    // fails at the "x". The sign has been read by now, so "-0x10" is -16.
    if (end - i > 2 && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= end)
        return std::nullopt;
    // Accumulate as a negative number so that the smallest 64-bit value is representable.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < end; ++i) {
        const char16_t c = text[i].unicode();
        const int d = base == 16 ? hexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0)
            return std::nullopt;
        // Tested before multiplying, since signed overflow is undefined. Division truncates
        // towards zero, which for negative numbers gives the smallest value that still fits. With
        // value at -922337203685477580 a decimal 8 is accepted and reaches the lowest number
        // exactly, while for 9 the bound is -922337203685477579 and the text is rejected.
        if (value < (lowest + d) / base)
            return std::nullopt;
        value = value * base - d;
    }
    if (!negative) {
        // The lowest value has no positive counterpart in 64 bits, so without a minus sign it is
        // out of range.
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    return value;
}

namespace {

// Appends the UTF-8 form of the character at text[i] (a surrogate pair as one) and returns the
// index of its last unit. A lone surrogate is written as "?", as QString::toUtf8 writes it.
qsizetype putUtf8(QStringView text, qsizetype i, char *&o)
{
    const char16_t c = text[i].unicode();
    if (c < 0x80) {
        *o++ = char(c);
    } else if (c < 0x800) {
        *o++ = char(0xC0 | (c >> 6));
        *o++ = char(0x80 | (c & 0x3F));
    } else if (c < 0xD800 || c > 0xDFFF) {
        *o++ = char(0xE0 | (c >> 12));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    } else if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        const char32_t cp = QChar::surrogateToUcs4(c, text[i + 1].unicode());
        *o++ = char(0xF0 | (cp >> 18));
        *o++ = char(0x80 | ((cp >> 12) & 0x3F));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
        return i + 1;
    } else {
        *o++ = '?';
    }
    return i;
}

// The bytes of a percent-encoded text: escapes decoded, every other character as UTF-8. A
// malformed escape stays as written, or gives nothing when strict.
std::optional<QByteArray> percentBytes(QStringView text, bool plusAsSpace, bool strict)
{
    // At most three bytes per UTF-16 unit; written through a pointer, then cut to size.
    QByteArray bytes(text.size() * 3, Qt::Uninitialized);
    char *o = bytes.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == '%') {
            // Both digits must lie inside the text, hence i + 2 < n. A failed first digit leaves
            // lo at -1 too, so one test covers a short escape and a wrong digit at either place.
            const int hi = i + 2 < n ? hexValue(text[i + 1].unicode()) : -1;
            const int lo = hi >= 0 ? hexValue(text[i + 2].unicode()) : -1;
            if (lo < 0) {
                if (strict)
                    return std::nullopt;
                *o++ = '%';
                // Only the "%" is consumed; what follows goes through the loop as ordinary text,
                // so "%4%41" gives "%4A".
                continue;
            }
            *o++ = char(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            *o++ = ' ';
        } else {
            i = putUtf8(text, i, o);
        }
    }
    bytes.truncate(o - bytes.constData());
    return bytes;
}

bool needsDecoding(QStringView text, bool plusAsSpace)
{
    for (const QChar c : text) {
        if (c == u'%' || (plusAsSpace && c == u'+'))
            return true;
    }
    return false;
}

} // namespace

namespace {

// The shared texts, found through a small open hash of their length and end characters.
class SharedTexts
{
public:
    SharedTexts()
    {
        static const char *const words[] = {
            "chrome", "firefox", "safari", "ios", "android", "edge", "360", "qq", "random", "randomized",
            "xtls-rprx-vision", "h2", "http/1.1", "h3", "gun", "multi", "auto", "none", "packet-up",
            "stream-up", "stream-one", "aes-128-gcm", "aes-256-gcm", "chacha20-poly1305",
            "chacha20-ietf-poly1305", "xchacha20-ietf-poly1305", "2022-blake3-aes-128-gcm",
            "2022-blake3-aes-256-gcm", "2022-blake3-chacha20-poly1305", "bbr", "cubic", "new_reno",
            "native", "quic", "/", "tcp", "ws", "grpc", "tls", "reality", "0", "1", "true", "false",
        };
        for (const char *w : words) {
            const QString text = QString::fromLatin1(w);
            std::size_t slot = hash(text);
            while (!m_slots[slot].isNull())
                slot = (slot + 1) % kSlots;
            m_slots[slot] = text;
        }
    }

    const QString *find(QStringView text) const
    {
        // An empty text has no front or back character to hash. The longest word has 29
        // characters, so a text over 32 can't match; the limit has to grow if a word longer than
        // that is added.
        if (text.isEmpty() || text.size() > 32)
            return nullptr;
        // The walk ends at the first free slot, marked by a null QString, so the table must keep
        // some free; 44 words in 128 slots do.
        for (std::size_t slot = hash(text); !m_slots[slot].isNull(); slot = (slot + 1) % kSlots) {
            const QString &s = m_slots[slot];
            if (s.size() == text.size() && QStringView(s) == text)
                return &s;
        }
        return nullptr;
    }

private:
    static constexpr std::size_t kSlots = 128;
    static std::size_t hash(QStringView s)
    {
        // Cheap but not unique: "aes-128-gcm" and "aes-256-gcm" share length and end characters,
        // so both start at slot 105 and the full comparison in find tells them apart.
        return (std::size_t(s.size()) * 31 + s.front().unicode() * 7 + s.back().unicode()) % kSlots;
    }

    QString m_slots[kSlots];
};

} // namespace

QString sharedText(QStringView text)
{
    // Built once, at the first call; C++ guards that initialisation between threads. A hit returns
    // a QString that shares its characters with the table entry, so it costs no allocation.
    static const SharedTexts texts;
    if (const QString *s = texts.find(text))
        return *s;
    return text.toString();
}

bool equalsLower(QStringView text, QLatin1StringView lowerWord)
{
    if (text.size() != lowerWord.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= 'A' && c <= 'Z')
            c += 32;
        else if (c == 0x212A) // KELVIN SIGN
            c = 'k';
        if (c != char16_t(uchar(lowerWord.data()[i])))
            return false;
    }
    return true;
}

// A byte comes here when it is not ASCII or a sequence is open. m_need counts the continuation
// bytes still due, m_cp gathers their bits, and m_min is the smallest code point this length may
// carry. After false the state isn't reset, so the writer must not be fed further.
bool Utf8Writer::putMultiByte(uchar b)
{
    if (m_need == 0) {
        if (b >= 0xC2 && b <= 0xDF) {
            m_need = 1;
            m_cp = b & 0x1F;
            m_min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            m_need = 2;
            m_cp = b & 0x0F;
            m_min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            m_need = 3;
            m_cp = b & 0x07;
            m_min = 0x10000;
        } else {
            return false;
        }
        return true;
    }
    if ((b & 0xC0) != 0x80)
        return false;
    m_cp = (m_cp << 6) | (b & 0x3F);
    if (--m_need > 0)
        return true;
    if (m_cp < m_min || m_cp > 0x10FFFF || (m_cp >= 0xD800 && m_cp <= 0xDFFF))
        return false;
    // Beyond 16 bits a character takes two units, as U+1F600 becomes D83D DE00. That is still
    // fewer than its four bytes, which keeps one unit per byte sufficient.
    if (m_cp >= 0x10000) {
        write(QChar::highSurrogate(m_cp));
        write(QChar::lowSurrogate(m_cp));
    } else {
        write(char16_t(m_cp));
    }
    return true;
}

QString percentDecode(QStringView text, bool plusAsSpace)
{
    if (!needsDecoding(text, plusAsSpace))
        return text.toString();
    // Decoded in place of the UTF-8 round trip: characters as they are, each run of escapes
    // through the strict UTF-8 reader. Where every run is well-formed this is exactly
    // QString::fromUtf8 of the decoded bytes; a malformed run takes that way itself, for its
    // replacement characters. The result is never longer than the text.
    QString out(text.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *o = begin;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // Enters only with a complete first escape, so the inner loop runs at least once and i has
        // moved on by three or more before it steps back.
        if (c == '%' && i + 2 < n && hexValue(text[i + 1].unicode()) >= 0 && hexValue(text[i + 2].unicode()) >= 0) {
            Utf8Writer run(o);
            while (i + 2 < n && text[i] == u'%') {
                const int hi = hexValue(text[i + 1].unicode());
                const int lo = hexValue(text[i + 2].unicode());
                if (hi < 0 || lo < 0)
                    break;
                if (!run.put(uchar(hi * 16 + lo)))
                    return QString::fromUtf8(*percentBytes(text, plusAsSpace, false));
                i += 3;
            }
            // Each run can be judged on its own because a literal character is whole in UTF-8 and
            // bytes can't join across it: "%C3" before a plain letter is malformed.
            if (!run.complete())
                return QString::fromUtf8(*percentBytes(text, plusAsSpace, false));
            o = run.end();
            --i; // the loop steps onto the character after the run
        } else if (c == '+' && plusAsSpace) {
            *o++ = u' ';
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate is "?" in UTF-8 (QString::toUtf8); a pair stays.
            if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
                *o++ = c;
                *o++ = text[++i].unicode();
            } else {
                *o++ = u'?';
            }
        } else {
            *o++ = c;
        }
    }
    out.truncate(o - begin);
    // QString::fromUtf8 leaves out a byte order mark at the very start.
    if (out.startsWith(QChar(0xFEFF)))
        out.remove(0, 1);
    return out;
}

// Two stages can reject: percentBytes for a broken escape, then decodeUtf8Strict for the resulting
// bytes. A "+" stays a plus here.
std::optional<QString> percentDecodeStrict(QStringView text)
{
    if (!needsDecoding(text, false))
        return text.toString();
    const std::optional<QByteArray> bytes = percentBytes(text, false, true);
    if (!bytes)
        return std::nullopt;
    return decodeUtf8Strict(*bytes);
}

QString encodeUriComponent(QStringView text)
{
    return encodeWith(text, false, [](char c) {
        return isAlnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*'
            || c == '\'' || c == '(' || c == ')';
    });
}

// A literal "+" is escaped, which lets a form decoder tell it from a space: "a b+c" becomes
// "a+b%2Bc".
QString encodeQueryComponent(QStringView text)
{
    return encodeWith(text, true,
                      [](char c) { return isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; });
}

int base64Value(char16_t c, bool urlSafe)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || (urlSafe && c == '-'))
        return 62;
    if (c == '/' || (urlSafe && c == '_'))
        return 63;
    return -1;
}

// Collects six bits per letter in acc and takes a byte off whenever eight are waiting. "TWE=" has
// three letters, so 18 bits give the two bytes "Ma" and the last two bits are dropped. An empty
// text succeeds with empty bytes.
std::optional<QByteArray> decodeBase64Strict(QStringView text)
{
    const qsizetype n = text.size();
    if (n % 4 != 0)
        return std::nullopt;
    // At most two "=" are set aside. One further in reaches base64Value, which has no value for
    // it, and the text is rejected.
    qsizetype pad = 0;
    if (n > 0 && text[n - 1] == u'=')
        pad = (n > 1 && text[n - 2] == u'=') ? 2 : 1;
    QByteArray out;
    out.reserve(n / 4 * 3);
    quint32 acc = 0;
    int bits = 0;
    for (qsizetype i = 0; i < n - pad; ++i) {
        const int v = base64Value(text[i].unicode(), false);
        if (v < 0)
            return std::nullopt;
        acc = (acc << 6) | quint32(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

std::optional<QByteArray> decodeBase64Padded(QStringView text)
{
    QString padded = text.toString();
    padded.replace(u'-', u'+');
    padded.replace(u'_', u'/');
    // A length of 4k + 1 can't come from whole bytes. "A" becomes "A===", only two of the signs
    // count as padding, and the third makes the strict decoder refuse it.
    while (padded.size() % 4 != 0)
        padded += QLatin1Char('=');
    return decodeBase64Strict(padded);
}

bool isUtf8(const QByteArray &bytes)
{
    return isUtf8Valid(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
}

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes)
{
    if (!isUtf8(bytes))
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

} // namespace zelvo
