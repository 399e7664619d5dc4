#pragma once

// The one reader of JSON text from outside or from storage: keys in source order, time linear in
// the text, no exceptions, and nesting limited so that the recursive copy, comparison and
// writing of a value cannot run out of stack.

#include "util/Json.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace zelvo {

// Arrays and objects nested deeper than this make a document unreadable.
inline constexpr std::size_t kMaxJsonDepth = 256;

struct JsonRead {
    std::optional<OJson> value; // absent when the text could not be read
    QString error;              // why not, in words ("nested deeper than 256 levels", ...)
    bool tooDeep = false;
};

// Text that must be UTF-8 (invalid UTF-8 inside strings is an error).
JsonRead readJsonText(const QByteArray &utf8);
JsonRead readJsonText(QStringView text);

} // namespace zelvo
