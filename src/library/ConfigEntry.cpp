#include "library/ConfigEntry.h"

#include <QByteArray>

namespace zelvo {

namespace {

// Strict percent-decoding: nothing when a "%" is not followed by two hex digits or the bytes are
// not UTF-8.
std::optional<QString> percentDecoded(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size() || !isxdigit(uchar(in[i + 1])) || !isxdigit(uchar(in[i + 2])))
            return std::nullopt;
        out += QByteArray::fromHex(in.mid(i + 1, 2));
        i += 2;
    }
    // Bytes that are not UTF-8 become replacement characters and do not survive the round trip.
    const QString decoded = QString::fromUtf8(out);
    if (decoded.toUtf8() != out)
        return std::nullopt;
    return decoded;
}

} // namespace

QString ConfigEntry::remarkFromUri(const QString &uri)
{
    const qsizetype hash = uri.indexOf(QLatin1Char('#'));
    if (hash < 0 || hash == uri.size() - 1)
        return QStringLiteral("config");
    const QString raw = uri.mid(hash + 1);
    return percentDecoded(raw).value_or(raw);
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
