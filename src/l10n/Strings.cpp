/*
 * Looks up texts by key and language. Two hash indexes, built on first use and shared by all
 * Strings objects, lead from a key to its table row and from a key, language and category list to
 * a plural form. A Strings object itself holds just its locale and the column found for it.
 * plural() tries the second index and falls back to t().
 */
#include "l10n/Strings.h"

#include "l10n/Locale.h"
#include "l10n/Plural.h"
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
        // Stores row numbers, which t() applies to a fresh stringTable() call, so the table must
        // keep its order while the program runs. If a key appears twice, the later row wins.
        for (size_t i = 0; i < rows.size(); ++i)
            map.insert(QString::fromLatin1(rows[i].key), int(i));
        return map;
    }();
    return index;
}

// "key|language|categories", the index of a plural form.
QString variantId(const QString &key, const char *language, const QString &categories)
{
    return key + u'|' + QLatin1String(language) + u'|' + categories;
}

const QHash<QString, const char *> &variantIndex()
{
    static const QHash<QString, const char *> index = [] {
        QHash<QString, const char *> map;
        // The index keeps pointers to the texts, not copies, so the table's strings must live as
        // long as the program.
        for (const PluralVariant &v : pluralVariants())
            map.insert(variantId(QString::fromLatin1(v.key), v.language, QString::fromLatin1(v.categories)), v.text);
        return map;
    }();
    return index;
}

// The result indexes both kLanguages and the texts of a row, which share one column order.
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

QString Strings::plural(const QString &key, const QList<qint64> &counts) const
{
    QString categories;
    for (const qint64 count : counts) {
        if (!categories.isEmpty())
            categories += u',';
        // For Russian, the counts 1 and 5 give "one,many", and the form is looked up as
        // "key|ru|one,many". An unlisted language such as "fr" uses English rules and column 0, so
        // category and text still match.
        categories += pluralCategoryName(pluralCategory(m_locale, count));
    }
    const auto it = variantIndex().constFind(variantId(key, kLanguages[size_t(m_column)], categories));
    if (it != variantIndex().constEnd())
        return QString::fromUtf8(*it);
    return t(key);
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
