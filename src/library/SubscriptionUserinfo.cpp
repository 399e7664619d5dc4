/*
 * Turns header text such as "upload=1; download=2; total=10" into clamped numbers, here used 3 and
 * total 10. Each part is read by itself, so one that cannot be read is skipped without losing the
 * others, and a header with no usable value gives nothing.
 */
#include "library/SubscriptionUserinfo.h"

#include <QStringList>
#include <algorithm>

namespace zelvo {

namespace {

// An optionally signed run of decimal digits, clamped to lo..hi; digits beyond the 64-bit range
// clamp too instead of being dropped.
std::optional<qint64> clampedInteger(const QString &text, qint64 lo, qint64 hi)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (ok)
        return std::clamp(v, lo, hi);
    // The conversion fails both for numbers too large and for text that is no number, and the
    // digit scan tells them apart: "99999999999999999999" gives hi, while "12x", "-" and an empty
    // text give nothing.
    int i = (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) ? 1 : 0;
    if (i >= t.size())
        return std::nullopt;
    for (int k = i; k < t.size(); ++k) {
        if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9'))
            return std::nullopt;
    }
    return t.startsWith(QLatin1Char('-')) ? lo : hi;
}

} // namespace

std::optional<SubscriptionUserinfo> SubscriptionUserinfo::parse(const std::optional<QString> &header)
{
    if (!header || header->trimmed().isEmpty())
        return std::nullopt;
    std::optional<qint64> upload, download, total, expire;
    for (const QString &part : header->split(QLatin1Char(';'))) {
        const QStringList kv = part.split(QLatin1Char('='));
        if (kv.size() != 2)
            continue;
        const QString key = kv[0].trimmed().toLower();
        const bool isExpire = key == QLatin1String("expire");
        const auto value = clampedInteger(kv[1], 0, isExpire ? kMaxExpire : kMaxBytes);
        if (!value)
            continue;
        // When a key is repeated, its last readable value wins.
        if (key == QLatin1String("upload"))
            upload = value;
        else if (key == QLatin1String("download"))
            download = value;
        else if (key == QLatin1String("total"))
            total = value;
        else if (isExpire)
            expire = value;
    }
    std::optional<qint64> used;
    if (upload || download) {
        qint64 sum = 0;
        // Both at their limit add up to 2^63, one more than qint64 can hold, so the overflow test
        // is needed besides the comparison.
        if (qAddOverflow(upload.value_or(0), download.value_or(0), &sum) || sum > kMaxBytes)
            sum = kMaxBytes;
        used = sum;
    }
    if (!used && !total && !expire)
        return std::nullopt;
    return SubscriptionUserinfo{used, total, expire};
}

} // namespace zelvo
