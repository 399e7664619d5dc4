#pragma once

#include <QString>
#include <optional>
#include <nlohmann/json.hpp>

namespace zelvo {

// JSON whose key order is kept as inserted: engine configurations and storage records.
using OJson = nlohmann::ordered_json;

inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString fromStd(const std::string &s) { return QString::fromStdString(s); }

// Parses text without throwing; nothing for text that is not JSON or is nested deeper than
// kMaxJsonDepth (util/JsonRead.h, which also tells why a text could not be read).
std::optional<OJson> parseJson(const QString &text);

// Compact JSON text; invalid UTF-8 inside strings is replaced rather than thrown on.
inline QString dumpJson(const OJson &j)
{
    return fromStd(j.dump(-1, ' ', false, OJson::error_handler_t::replace));
}

} // namespace zelvo
