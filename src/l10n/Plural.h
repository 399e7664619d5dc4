#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace zelvo {

// The plural categories of the Unicode CLDR rules that the table's languages use for whole
// numbers. (CLDR also names "zero" and "two"; none of these languages has them.)
enum class PluralCategory { one, few, many, other };

// The category of a count in a locale's language, by that language's CLDR rules for whole
// numbers (the sign is ignored):
// - English, German, Spanish: one for 1, other otherwise;
// - Persian: one for 0 and 1, other otherwise;
// - Russian: one when n % 10 = 1 and n % 100 != 11; few when n % 10 is 2..4 and n % 100 is not
//   12..14; many otherwise (Russian's "other" is for fractions, which a count never is);
// - Chinese: other always.
// A language that is not in the table follows English, as its texts do. Spanish's "many" (exact
// millions, "1000000 de …") is left to "other": no count the app shows gets there.
PluralCategory pluralCategory(const QString &locale, qint64 count);

// "one", "few", "many", "other".
QLatin1String pluralCategoryName(PluralCategory category);
std::optional<PluralCategory> pluralCategoryFromName(QStringView name);

// The categories that whole numbers reach in a language, in enum order.
QList<PluralCategory> pluralCategories(const QString &locale);

} // namespace zelvo
