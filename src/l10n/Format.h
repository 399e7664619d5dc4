#pragma once

#include "storage/StoreError.h"

#include <QString>
#include <QStringList>

namespace zelvo {

class Strings;

// The template with each "%s", from left to right, replaced by the next value. "%s" left over
// when the values run out stays as it is; values left over are ignored. Text inside the values
// is never scanned again.
QString fmt(const QString &templateText, const QStringList &values);

// A counted text: the form of `key` for the counts (Strings::plural) with each "%s" filled by the
// next count in the digits of the strings' locale — "1 config", "5 configs", "۲ کانفیگ",
// "2 конфига".
QString counted(const Strings &strings, const QString &key, const QList<qint64> &counts);

// The text in the digits of a locale: Extended Arabic-Indic digits (U+06F0..U+06F9) for "0".."9"
// when the locale's language is Persian ("fa", "fa-IR"), unchanged for every other locale. Callers
// pass the locale of the texts the number goes into, so a label made right after a language
// switch already has the new language's digits.
QString fa(const QString &text, const QString &locale);

// The text wrapped in a left-to-right isolate (U+2066 ... U+2069), so that a host, an address or
// a figure keeps its order inside right-to-left text. Empty text stays empty.
QString ltrIsolate(const QString &text);

// A left-to-right value that is a text of its own (a settings row's value, a config's host
// line): wrapped like ltrIsolate only when it holds a character that can change its order — a
// right-to-left letter, an Arabic digit, a direction control or a paragraph break. Any other
// such text is laid out left to right, character for character, with or without the isolate; left
// without it, the font need not be searched for the isolate's invisible marks, which the app's
// font lacks (the search opens a fallback font). Not for a value placed inside other text.
QString ltrAlone(const QString &text);

// The text with the base direction of a locale's language: a right-to-left mark (U+200F) in front
// for Persian, so a sentence that opens with a Latin word ("JSON", a product name) still reads
// right to left and its closing full stop stays at its end; unchanged for left-to-right languages
// and for empty text. Qt Quick's Text takes a paragraph's direction from its first strong
// character and has no property for it.
QString withBaseDirection(const QString &text, const QString &locale);

// A byte count as a value and a unit: "0 B" below 1, whole bytes up to 1023 ("1023 B"), then one
// decimal in KB, MB, GB or TB ("1.5 KB"); TB is the largest unit ("2048.0 TB" for 2 PiB).
// The digits are those of locale (fa()); without one they are Latin, as traffic counters and
// speeds always are.
QString formatBytes(qint64 bytes, const QString &locale = QString());

// A speed in bytes per second, always with Latin digits: "1.2 MB/s".
QString formatSpeed(qint64 bytesPerSecond);

// The message for a failed ping: "Ping failed · " and the cause read from the raw error text, in
// the language of strings.
QString resolvePingError(const Strings &strings, const QString &raw);

// The message for a change that could not be stored (or a store that cannot be read), in the
// language of strings: what happened and, where the user can, what to do. The detail (paths,
// the system's text) stays in the log.
QString storeErrorMessage(const Strings &strings, const StoreError &error);

// The message for the tunnel's error value: a null or empty value reads "Error", a known error key
// its text, and anything else (a raw message of the tunnel core) is shown unchanged.
QString resolveVpnError(const Strings &strings, const QString &value);

// The line that goes under the text of "errSingboxNotFound": the places the engine was looked
// for, in the order tried, and what to do about it. Each path stays left to right inside
// right-to-left text; past kMaxShownPlaces the list ends with an ellipsis.
inline constexpr qsizetype kMaxShownPlaces = 12;
QString singboxNotFoundDetail(const Strings &strings, const QStringList &places);

} // namespace zelvo
