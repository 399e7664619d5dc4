/*
 * Reads loosely typed JSON into Qt values and makes the strings, times and ids that are written
 * back. jsonMember gives null for whatever is missing, so its result can go straight into
 * asString, asDate or asCount without a check. On the writing side, appendJsonString copies whole
 * runs of plain characters found by plainPrefix and stops only at those that need an escape or a
 * look at their surrogate pair.
 */
#include "library/LibraryJson.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace zelvo {

const OJson &jsonMember(const OJson &object, const char *key)
{
    // Static because a reference to it is returned and has to outlive the call.
    static const OJson null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

std::optional<QString> asStringOrNull(const OJson &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return fromStd(value.get<std::string>());
    // Other types are not refused: a number or an object comes back as its JSON text.
    return dumpJson(value);
}

QString asString(const OJson &value) { return asStringOrNull(value).value_or(QString()); }

namespace {

// ISO-8601 read leniently: a space for the "T", more than three digits of fraction, no seconds.
std::optional<QDateTime> parseIso(QString text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Index 10 is the place right after a date written as yyyy-MM-dd.
    if (text.size() > 10 && text[10] == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    // Cuts the fraction to milliseconds without rounding: .123987 becomes .123.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    text.replace(longFraction, QStringLiteral("\\1"));
    for (auto format : {Qt::ISODateWithMs, Qt::ISODate}) {
        const QDateTime t = QDateTime::fromString(text, format);
        if (t.isValid())
            return t;
    }
    return std::nullopt;
}

} // namespace

std::optional<QDateTime> asDate(const OJson &value)
{
    if (value.is_string())
        return parseIso(fromStd(value.get<std::string>()));
    // An integer is taken as milliseconds since the epoch, not seconds.
    if (value.is_number_integer())
        return QDateTime::fromMSecsSinceEpoch(value.get<qint64>());
    return std::nullopt;
}

std::optional<qint64> asCount(const OJson &value, bool &ok)
{
    if (value.is_null())
        return std::nullopt;
    // Must come before is_number_integer, which is true for unsigned numbers too: a value above
    // the signed limit would turn negative there, while here it is capped.
    if (value.is_number_unsigned())
        return qint64(std::min<quint64>(value.get<quint64>(), quint64(std::numeric_limits<qint64>::max())));
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bound lies just below 2^63, about 9.22e18, from where on the conversion to qint64 is
        // undefined. Fractions are cut towards zero: 1.9 gives 1, -1.9 gives -1.
        if (std::isfinite(d) && std::abs(d) < 9.2e18)
            return qint64(std::trunc(d));
    }
    // ok is only ever cleared, so the caller sets it to true first and can gather several reads in
    // one flag. A null value leaves it alone.
    ok = false;
    return std::nullopt;
}

namespace {

const char16_t kHex[] = u"0123456789abcdef";

// The mask keeps the top five bits, which are the same for all of D800 to DFFF, so both halves of
// a surrogate pair are caught.
bool isPlain(char16_t c) { return c >= 0x20 && c != u'"' && c != u'\\' && (c & 0xF800) != 0xD800; }

// The number of characters at the start of s that JSON writes as they are: no quotation mark,
// backslash, control character or surrogate. Eight at a time where SSE2 is there.
qsizetype plainPrefix(const char16_t *s, qsizetype n)
{
    qsizetype i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i lastControl = _mm_set1_epi16(0x1F);
    const __m128i quote = _mm_set1_epi16(u'"');
    const __m128i backslash = _mm_set1_epi16(u'\\');
    const __m128i surrogateMask = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        // The saturating subtraction leaves 0 exactly for 0 to 0x1F. A signed comparison would
        // also take characters from 0x8000 up for control characters, as they are negative there.
        const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(v, lastControl), _mm_setzero_si128());
        const __m128i marks = _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash));
        const __m128i surrogates = _mm_cmpeq_epi16(_mm_and_si128(v, surrogateMask), surrogate);
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(control, marks), surrogates)));
        // The mask has two bits for each character, hence the halving: a first hit at the third
        // character sets bits 4 and 5, and 4 / 2 gives index 2.
        if (mask != 0)
            return i + std::countr_zero(mask) / 2;
    }
#endif
    // Takes the last characters, fewer than eight, or the whole text where SSE2 is missing.
    while (i < n && isPlain(s[i]))
        ++i;
    return i;
}

} // namespace

// On false, out is back at its former length and the caller has to write the text another way.
bool appendJsonString(QString &out, QStringView text)
{
    const qsizetype start = out.size();
    out += u'"';
    const char16_t *chars = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype run = plainPrefix(chars + i, n - i);
        out.append(reinterpret_cast<const QChar *>(chars + i), run);
        i += run;
        if (i == n)
            break;
        const char16_t c = chars[i];
        if ((c & 0xF800) == 0xD800) {
            // A surrogate: a whole pair stays as it is; one without its pair is changed on the
            // way through UTF-8.
            if (c <= 0xDBFF && i + 1 < n && (chars[i + 1] & 0xFC00) == 0xDC00) {
                out.append(reinterpret_cast<const QChar *>(chars + i), 2);
                i += 2;
                continue;
            }
            // Also removes the opening quotation mark and the runs already copied.
            out.truncate(start);
            return false;
        }
        switch (c) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case 0x08:
            out += u"\\b";
            break;
        case 0x09:
            out += u"\\t";
            break;
        case 0x0A:
            out += u"\\n";
            break;
        case 0x0C:
            out += u"\\f";
            break;
        case 0x0D:
            out += u"\\r";
            break;
        default:
            // Only control characters get here, as plainPrefix stops at nothing else that is not
            // handled above. They are at most 0x1F, so two digits after the zeros are enough: 0x1F
            // ends in 1f.
            out += u"\\u00";
            out += QChar(kHex[c >> 4]);
            out += QChar(kHex[c & 0xF]);
        }
        ++i;
    }
    out += u'"';
    return true;
}

// No offset is written, so the text means local time, which is also how asDate reads it back.
QString isoLocal(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// The time in microseconds and a random 32-bit number, both in base 36. The random part tells
// apart ids made within the same microsecond; equal ones are very unlikely but not ruled out.
QString newId()
{
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    return QString::number(micros, 36) + QString::number(QRandomGenerator::global()->generate(), 36);
}

} // namespace zelvo
