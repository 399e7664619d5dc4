#pragma once

// Reading a config file the user picked or dropped: a regular file of bounded size holding UTF-8
// text. Anything else is refused with the reason, which callers show as one message.

#include <QString>

namespace zelvo {

struct TextFileRead {
    enum class Error { none, unreadable, tooLarge, notUtf8 };
    QString text;
    Error error = Error::none;

    bool ok() const { return error == Error::none; }
};

// The largest config file taken from the desktop (picker, drop).
inline constexpr qint64 kMaxTextFileBytes = 8 * 1024 * 1024;

// The file's content as text: a missing or unreadable path, or one that is no regular file
// (a directory, a device, a pipe), is unreadable; more than maxBytes bytes is too large; bytes
// that are not well-formed UTF-8 are refused. A leading byte-order mark is dropped.
TextFileRead readTextFile(const QString &path, qint64 maxBytes = kMaxTextFileBytes);

// A short English name of the reason, for log lines.
QString textFileErrorName(TextFileRead::Error error);

} // namespace zelvo
