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

} // namespace zelvo
