/*
 * Turns values and failures into text for the user: filled templates, localized digits, byte
 * counts, direction marks and error messages. Numbers are first built with Latin digits and then
 * pass through fa(), which changes them for Persian alone. The error functions reduce an error to
 * a string key, and the given Strings turns that key into text. Nothing here keeps state between
 * calls, so the result follows from the arguments and the constant tables.
 */
#include "l10n/Format.h"

#include "l10n/Locale.h"
#include "l10n/Strings.h"

#include <algorithm>
#include <array>

namespace zelvo {

QString fmt(const QString &templateText, const QStringList &values)
{
    static const QString placeholder = QStringLiteral("%s");
    QString out;
    out.reserve(templateText.size());
    // Searching resumes behind the last placeholder in the template, never in the output. For "%s
    // of %s" with the values "%s" and "3" the matches are at 0 and 6, and the result is "%s of 3".
    qsizetype from = 0;
    for (const QString &value : values) {
        const qsizetype at = templateText.indexOf(placeholder, from);
        if (at < 0)
            break;
        out += QStringView(templateText).sliced(from, at - from);
        out += value;
        from = at + placeholder.size();
    }
    // Copies what follows the last filled placeholder, or the whole template if none was filled.
    // from is at most the template's length, which sliced() accepts and answers with an empty
    // piece.
    out += QStringView(templateText).sliced(from);
    return out;
}

QString counted(const Strings &strings, const QString &key, const QList<qint64> &counts)
{
    QStringList values;
    values.reserve(counts.size());
    // The digits are converted before filling, so digits that belong to the template itself stay
    // as written.
    for (const qint64 count : counts)
        values << fa(QString::number(count), strings.locale());
    return fmt(strings.plural(key, counts), values);
}

QString fa(const QString &text, const QString &locale)
{
    if (!isPersianLocale(locale))
        return text;
    QString out = text;
    for (QChar &c : out) {
        // Maps by offset from the zero of each digit set: "5" gives 0x06F0 + 5, which is U+06F5.
        // Other characters, including the decimal point, are left alone, and the length does not
        // change.
        if (c >= u'0' && c <= u'9')
            c = QChar(char16_t(0x06F0 + (c.unicode() - u'0')));
    }
    return out;
}

QString withBaseDirection(const QString &text, const QString &locale)
{
    // Text that already begins with the mark is returned as it is, so applying this twice still
    // gives one mark.
    if (text.isEmpty() || !isPersianLocale(locale) || text.startsWith(QChar(0x200F)))
        return text;
    return QChar(0x200F) + text;
}

QString formatBytes(qint64 bytes, const QString &locale)
{
    static constexpr std::array<const char *, 5> units = {"B", "KB", "MB", "GB", "TB"};
    QString text;
    if (bytes < 1) {
        text = QStringLiteral("0 B");
    } else {
        double value = double(bytes);
        size_t unit = 0;
        // Stops at the last unit, which keeps the index inside the array however large the value
        // is. 1536 is divided once and gives "1.5 KB".
        while (value >= 1024 && unit < units.size() - 1) {
            value /= 1024;
            ++unit;
        }
        text = QString::number(value, 'f', unit == 0 ? 0 : 1) + u' ' + QLatin1String(units[unit]);
    }
    return fa(text, locale);
}

QString formatSpeed(qint64 bytesPerSecond)
{
    // Leaving out the locale passes an empty one, which is not Persian, so fa() keeps the Latin
    // digits.
    return formatBytes(bytesPerSecond) + QStringLiteral("/s");
}

namespace {

// Pieces must be lower case, because they are compared with lower-cased text. The order of the
// rules matters too: a general piece placed early takes messages from the rules below it.
struct PingRule {
    std::array<const char *, 6> pieces; // unused places are null
    const char *causeKey;
};

// The raw text (lower-cased) is read by the first rule with a piece it contains, so a timeout
// during a TLS handshake reads as a timeout.
constexpr PingRule kPingRules[] = {
    {{"deadline", "timeout", "timed out", "timed-out"}, "pingCauseTimeout"},
    {{"no such host", "host lookup", "name resolution", "name or service not known", "server misbehaving", "dns"},
     "pingCauseDns"},
    {{"refused"}, "pingCauseRefused"},
    {{"tls", "handshake", "certificate"}, "pingCauseTls"},
    {{"eof", "reset", "closed", "broken pipe"}, "pingCauseClosed"},
    {{"network is unreachable", "no route"}, "pingCauseNetwork"},
};

const char *pingCauseKey(const QString &raw)
{
    const QString lower = raw.toLower();
    for (const PingRule &rule : kPingRules) {
        // "read: connection reset by peer" matches nothing in the first four rules, then "reset"
        // in the fifth, and gives "pingCauseClosed".
        for (const char *piece : rule.pieces) {
            if (piece && lower.contains(QLatin1String(piece)))
                return rule.causeKey;
        }
    }
    return "pingCauseUnreachable";
}

// The error keys the tunnel reports instead of a raw message.
constexpr const char *kVpnErrorKeys[] = {
    "errSingboxNotFound", "errCoreLaunchFailed", "errNeedsAdmin", "errAuthCancelled",
    "errCouldNotConnect", "invalidConfig",       "connectFailed", "xhttpUnsupported",
    "errTunnelInUse",
};

} // namespace

QString resolvePingError(const Strings &strings, const QString &raw)
{
    // The raw text only selects the cause; it does not appear in the message itself.
    return fmt(strings.t(QStringLiteral("pingFailedCause")), {strings.t(QLatin1String(pingCauseKey(raw)))});
}

QString storeErrorMessage(const Strings &strings, const StoreError &error)
{
    // The starting value serves Kind::Io. The switch has no default label, so compilers can warn
    // when a new kind is not handled.
    const char *key = "storeFailedIo";
    switch (error.kind) {
    case StoreError::Kind::NoSpace:
        key = "storeFailedNoSpace";
        break;
    case StoreError::Kind::Permission:
        key = "storeFailedPermission";
        break;
    case StoreError::Kind::Busy:
        key = "storeFailedBusy";
        break;
    case StoreError::Kind::Unreadable:
        key = "storeFailedUnreadable";
        break;
    case StoreError::Kind::Unsafe:
        key = "storeFailedUnsafe";
        break;
    case StoreError::Kind::Io:
        break;
    }
    return withBaseDirection(strings.t(QLatin1String(key)), strings.locale());
}

QString resolveVpnError(const Strings &strings, const QString &value)
{
    if (value.isEmpty())
        return strings.t(QStringLiteral("statusError"));
    // The whole value must equal a key, case included. A raw message that merely contains a key is
    // therefore passed through.
    const bool isKey = std::any_of(std::begin(kVpnErrorKeys), std::end(kVpnErrorKeys),
                                   [&](const char *key) { return value == QLatin1String(key); });
    return isKey ? strings.t(value) : value;
}

QString singboxNotFoundDetail(const Strings &strings, const QStringList &places)
{
    QStringList shown;
    // first() must not be asked for more entries than the list has, hence the minimum. With 14
    // places, 12 are shown and the ellipsis follows; with exactly 12 there is no ellipsis.
    for (const QString &place : places.first(std::min(places.size(), kMaxShownPlaces)))
        shown << ltrIsolate(place);
    if (places.size() > kMaxShownPlaces)
        shown << QStringLiteral("\u2026");
    return fmt(strings.t(QStringLiteral("errSingboxNotFoundDetail")), {shown.join(QStringLiteral(", "))});
}

QString ltrIsolate(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QChar(0x2066) + text + QChar(0x2069);
}

QString ltrAlone(const QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text.at(i).unicode();
        // Joins a surrogate pair into one code point, since the halves do not carry the direction
        // of the character. D802 DC00 becomes U+10800, a right-to-left letter; the extra step then
        // skips the low half.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirB:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return ltrIsolate(text);
        default:
            break;
        }
    }
    return text;
}

} // namespace zelvo
