#pragma once

#include <QString>

namespace zelvo {

// A locale of the app is a bare language code ("en", "fa", ...); the country never matters.

// The current form of a language code: lower-cased, with a deprecated code replaced by its
// preferred value ("iw" -> "he", "in" -> "id", "mo" -> "ro", ...).
QString canonicalLanguage(const QString &code);

// The language subtag of a platform locale name such as "fa_IR", "zh-Hant-TW" or "de_DE.UTF-8",
// in its current form.
QString languageOfLocaleName(const QString &localeName);

// The locale for a language setting, as stored ("system", "en", "fa", ...). "system" takes the platform's language when it is one of
// the table's languages and English otherwise; platformLocaleName stands in for the platform's
// current locale (tests, and callers that already know it).
QString resolveLocale(const QString &languageSetting);
QString resolveLocale(const QString &languageSetting, const QString &platformLocaleName);

// True exactly when the language of a locale ("fa", "fa_IR") is Persian.
bool isPersianLocale(const QString &locale);

// The process-wide Persian flag: true while the app shows Persian. It is false at start and
// follows the app's locale (LocaleState sets it before it announces a new locale); the API
// client's error texts read it. Formatting takes the locale instead (l10n/Format.h).
bool persianFlag();
// Sets the flag for a locale: true exactly when its language is Persian.
void applyPersianFlag(const QString &locale);

} // namespace zelvo
