#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace zelvo {

// JSON whose key order is kept as inserted: engine configurations and storage records.
using OJson = nlohmann::ordered_json;

inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString fromStd(const std::string &s) { return QString::fromStdString(s); }

// Parses text without throwing; nothing for text that is not JSON.
inline std::optional<OJson> parseJson(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    OJson j = OJson::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

// Compact JSON text; invalid UTF-8 inside strings is replaced rather than thrown on.
inline QString dumpJson(const OJson &j)
{
    return fromStd(j.dump(-1, ' ', false, OJson::error_handler_t::replace));
}

} // namespace zelvo
