#include "library/ConfigEntry.h"

#include <QByteArray>

namespace zelvo {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strict percent-decoding: nothing when a "%" is not followed by two hex digits or the bytes are
// not UTF-8.
std::optional<QString> percentDecoded(QStringView text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out(in.size(), Qt::Uninitialized);
    qsizetype n = 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out[n++] = in[i];
            continue;
        }
        const int high = i + 2 < in.size() ? hexValue(in[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(in[i + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        out[n++] = char(high * 16 + low);
        i += 2;
    }
    out.truncate(n);
    // Bytes that are not UTF-8 become replacement characters and do not survive the round trip.
    const QString decoded = QString::fromUtf8(out);
    if (decoded.toUtf8() != out)
        return std::nullopt;
    return decoded;
}

// Text that decoding leaves as it is: no "%", and only characters below the surrogates, which
// come back from UTF-8 unchanged.
bool decodesToItself(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() == u'%' || c.unicode() >= 0xD800)
            return false;
    }
    return true;
}

} // namespace

QString ConfigEntry::remarkFromUri(const QString &uri)
{
    const qsizetype hash = uri.indexOf(QLatin1Char('#'));
    if (hash < 0 || hash == uri.size() - 1)
        return QStringLiteral("config");
    const QStringView raw = QStringView(uri).sliced(hash + 1);
    if (decodesToItself(raw))
        return raw.toString();
    return percentDecoded(raw).value_or(raw.toString());
}

QString groupKindName(GroupKind kind)
{
    switch (kind) {
    case GroupKind::customSub:
        return QStringLiteral("customSub");
    case GroupKind::imported:
        return QStringLiteral("imported");
    case GroupKind::free:
        return QStringLiteral("free");
    }
    return {};
}

QString toString(GroupKind kind) { return QStringLiteral("GroupKind.") + groupKindName(kind); }

std::optional<GroupKind> groupKindFromName(const QString &name)
{
    for (GroupKind k : {GroupKind::customSub, GroupKind::imported, GroupKind::free}) {
        if (groupKindName(k) == name)
            return k;
    }
    return std::nullopt;
}

} // namespace zelvo
