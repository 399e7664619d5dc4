#include "library/LibraryJson.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace zelvo {

const OJson &jsonMember(const OJson &object, const char *key)
{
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
    if (text.size() > 10 && text[10] == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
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
    if (value.is_number_integer())
        return QDateTime::fromMSecsSinceEpoch(value.get<qint64>());
    return std::nullopt;
}

std::optional<qint64> asCount(const OJson &value, bool &ok)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_number_unsigned())
        return qint64(std::min<quint64>(value.get<quint64>(), quint64(std::numeric_limits<qint64>::max())));
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::abs(d) < 9.2e18)
            return qint64(std::trunc(d));
    }
    ok = false;
    return std::nullopt;
}

QString isoLocal(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString newId()
{
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    return QString::number(micros, 36) + QString::number(QRandomGenerator::global()->generate(), 36);
}

} // namespace zelvo
