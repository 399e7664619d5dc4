/*
 * Chooses the grammatical form for a count. A locale is first reduced to one of four rule sets,
 * and that set decides both the category of a single count and the list of categories a language
 * can reach. The names convert categories to and from the text used in the keys of plural forms.
 */
#include "l10n/Plural.h"

#include "l10n/Locale.h"

#include <array>

namespace zelvo {

namespace {

enum class Rules { english, persian, russian, chinese };

// Compares the reduced language code, so "ru", "RU" and "ru_RU" all select the Russian rules.
Rules rulesFor(const QString &locale)
{
    const QString language = languageOfLocaleName(locale);
    if (language == u"fa")
        return Rules::persian;
    if (language == u"ru")
        return Rules::russian;
    if (language == u"zh")
        return Rules::chinese;
    return Rules::english; // en, de, es and the languages the table does not have
}

// Indexed by the enum's value, so the order must match PluralCategory in both directions of the
// conversion.
constexpr std::array<const char *, 4> kNames = {"one", "few", "many", "other"};

} // namespace

PluralCategory pluralCategory(const QString &locale, qint64 count)
{
    // The magnitude without overflow: the last digits are all the rules look at.
    const quint64 n = count < 0 ? quint64(0) - quint64(count) : quint64(count);
    switch (rulesFor(locale)) {
    case Rules::english:
        return n == 1 ? PluralCategory::one : PluralCategory::other;
    case Rules::persian:
        return n <= 1 ? PluralCategory::one : PluralCategory::other;
    case Rules::russian: {
        const quint64 last = n % 10, lastTwo = n % 100;
        // 21 is "one", but 11 is excluded here and ends as "many". In the same way 22 is "few"
        // while 12 is "many"; 0 and 5 match neither test and are "many".
        if (last == 1 && lastTwo != 11)
            return PluralCategory::one;
        if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
            return PluralCategory::few;
        return PluralCategory::many;
    }
    case Rules::chinese:
        return PluralCategory::other;
    }
    return PluralCategory::other;
}

QLatin1String pluralCategoryName(PluralCategory category)
{
    return QLatin1String(kNames[size_t(category)]);
}

std::optional<PluralCategory> pluralCategoryFromName(QStringView name)
{
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (name == QLatin1String(kNames[i]))
            return PluralCategory(i);
    }
    return std::nullopt;
}

QList<PluralCategory> pluralCategories(const QString &locale)
{
    // Must agree with pluralCategory(): a category added to a rule there has to be listed here as
    // well.
    switch (rulesFor(locale)) {
    case Rules::english:
    case Rules::persian:
        return {PluralCategory::one, PluralCategory::other};
    case Rules::russian:
        return {PluralCategory::one, PluralCategory::few, PluralCategory::many};
    case Rules::chinese:
        return {PluralCategory::other};
    }
    return {PluralCategory::other};
}

} // namespace zelvo
