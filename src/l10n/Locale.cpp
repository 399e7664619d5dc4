/*
 * Reduces locale names to current language codes and picks the app's locale from the language
 * setting. The platform's name is cut to its language, modernized and checked against the string
 * table's languages, with English as the fallback. Persian detection uses the same reduction, so
 * spelling and country do not affect it. The one piece of shared state is the Persian flag, which
 * changes when applyPersianFlag() is called.
 */
#include "l10n/Locale.h"

#include "l10n/StringTable.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace zelvo {

namespace {

// Deprecated language subtags of the IANA language subtag registry and their preferred values.
constexpr std::pair<const char *, const char *> kReplacedLanguages[] = {
    {"aam", "aas"}, {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"},
    {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"},
    {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"},
    {"guv", "duz"}, {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"in", "id"},   {"iw", "he"},
    {"jeg", "oyb"}, {"ji", "yi"},   {"jw", "jv"},   {"kgc", "tdf"}, {"kgh", "kml"}, {"koj", "kwv"},
    {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"}, {"kzj", "dtp"},
    {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mo", "ro"},   {"mst", "mry"},
    {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"},
    {"oun", "vaj"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"},
    {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
    {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"},
    {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"}, {"xkh", "waw"},
    {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
};

bool s_persian = false;

} // namespace

QString canonicalLanguage(const QString &code)
{
    const QString lower = code.toLower();
    // The code is lower-cased before the search, so "IW" finds "iw" and gives "he". The
    // replacement is not looked up again, so an entry must name the final code.
    const auto it = std::find_if(std::begin(kReplacedLanguages), std::end(kReplacedLanguages),
                                 [&](const auto &entry) { return lower == QLatin1String(entry.first); });
    return it == std::end(kReplacedLanguages) ? lower : QString::fromLatin1(it->second);
}

QString languageOfLocaleName(const QString &localeName)
{
    static const QRegularExpression separators(QStringLiteral("[-_.@]"));
    // Section 0 is everything before the first separator, or the whole name if there is none:
    // "iw-IL" gives "iw", which then becomes "he". An empty name stays empty.
    return canonicalLanguage(localeName.section(separators, 0, 0));
}

QString resolveLocale(const QString &languageSetting)
{
    return resolveLocale(languageSetting, QLocale::system().name());
}

QString resolveLocale(const QString &languageSetting, const QString &platformLocaleName)
{
    // An explicit setting is returned untouched, neither lower-cased nor checked against the
    // table. Strings later reads English for a language it has no column for.
    if (languageSetting != QLatin1String("system"))
        return languageSetting;
    // "fa_IR" gives "fa", which is in the table; "fr_FR" gives "fr", which is not, so the result
    // is "en".
    const QString code = languageOfLocaleName(platformLocaleName);
    const bool supported = std::any_of(kLanguages.begin(), kLanguages.end(),
                                       [&](const char *lang) { return code == QLatin1String(lang); });
    return supported ? code : QStringLiteral("en");
}

bool isPersianLocale(const QString &locale)
{
    return languageOfLocaleName(locale) == QLatin1String("fa");
}

bool persianFlag()
{
    return s_persian;
}

void applyPersianFlag(const QString &locale)
{
    // Setting the flag notifies nobody, so code that announces a new locale has to set it first.
    s_persian = isPersianLocale(locale);
}

} // namespace zelvo
