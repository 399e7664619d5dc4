#pragma once

#include <array>
#include <span>

namespace zelvo {

// The languages of the string table, in its column order.
inline constexpr std::array<const char *, 6> kLanguages = {"en", "fa", "ru", "zh", "de", "es"};

// One row of the string table: a key and its text in each language of kLanguages (UTF-8).
struct StringRow {
    const char *key;
    std::array<const char *, kLanguages.size()> texts;
};

// Every row, in table order. Read it through Strings; the raw rows are for tools and tests that
// walk the whole table.
std::span<const StringRow> stringTable();

// A form of a counted text for one language and the plural categories of its counts
// (l10n/Plural.h), such as "%s config" for English "one". Where a language has no form for the
// categories at hand, the row's own text is the form.
struct PluralVariant {
    const char *key;
    const char *language;
    const char *categories; // one per "%s", in order, joined by ","
    const char *text;
};

// Every plural form, for Strings and for tests that walk the table.
std::span<const PluralVariant> pluralVariants();

} // namespace zelvo
