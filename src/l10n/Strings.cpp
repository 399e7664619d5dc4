#include "l10n/Strings.h"

#include "l10n/Locale.h"
#include "l10n/StringTable.h"

#include <QHash>

namespace zelvo {

namespace {

const QHash<QString, int> &rowIndex()
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> map;
        const auto rows = stringTable();
        map.reserve(qsizetype(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i)
            map.insert(QString::fromLatin1(rows[i].key), int(i));
        return map;
    }();
    return index;
}

int columnFor(const QString &locale)
{
    const QString language = languageOfLocaleName(locale);
    for (size_t i = 0; i < kLanguages.size(); ++i) {
        if (language == QLatin1String(kLanguages[i]))
            return int(i);
    }
    return 0; // English
}

} // namespace

Strings::Strings(const QString &locale)
    : m_locale(locale)
    , m_column(columnFor(locale))
{
}

QString Strings::t(const QString &key) const
{
    const auto it = rowIndex().constFind(key);
    if (it == rowIndex().constEnd())
        return key;
    return QString::fromUtf8(stringTable()[size_t(*it)].texts[size_t(m_column)]);
}

const QStringList &Strings::keys()
{
    static const QStringList all = [] {
        QStringList list;
        for (const StringRow &row : stringTable())
            list.append(QString::fromLatin1(row.key));
        return list;
    }();
    return all;
}

} // namespace zelvo
