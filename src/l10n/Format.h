#pragma once

#include <QString>
#include <QStringList>

namespace zelvo {

class Strings;

// The template with each "%s", from left to right, replaced by the next value. "%s" left over
// when the values run out stays as it is; values left over are ignored. Text inside the values
// is never scanned again.
QString fmt(const QString &templateText, const QStringList &values);

// The text with Extended Arabic-Indic digits (U+06F0..U+06F9) for "0".."9" while the Persian flag
// is set (l10n/Locale.h); unchanged otherwise.
QString fa(const QString &text);

// The text wrapped in a left-to-right isolate (U+2066 ... U+2069), so that a host, an address or
// a figure keeps its order inside right-to-left text. Empty text stays empty.
QString ltrIsolate(const QString &text);

// A byte count as a value and a unit: "0 B" below 1, whole bytes up to 1023 ("1023 B"), then one
// decimal in KB, MB, GB or TB ("1.5 KB"); TB is the largest unit ("2048.0 TB" for 2 PiB).
// persian passes the result through fa(). Traffic counters and speeds use persian = false.
QString formatBytes(qint64 bytes, bool persian = true);

// A speed in bytes per second, always with Latin digits: "1.2 MB/s".
QString formatSpeed(qint64 bytesPerSecond);

// The message for a failed ping: "Ping failed · " and the cause read from the raw error text, in
// the language of strings.
QString resolvePingError(const Strings &strings, const QString &raw);

// The message for the tunnel's error value: a null or empty value reads "Error", a known error key
// its text, and anything else (a raw message of the tunnel core) is shown unchanged.
QString resolveVpnError(const Strings &strings, const QString &value);

} // namespace zelvo
