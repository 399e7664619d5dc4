// JSON text to ordered values for the parsers, through the app's one capped reader.

#include "profiles/ParserInternal.h"
#include "util/JsonRead.h"

namespace zelvo::parser {

std::optional<OJson> decodeJson(QStringView text)
{
    return readJsonText(text).value;
}

std::optional<OJson> decodeJson(const QByteArray &utf8)
{
    return readJsonText(utf8).value;
}

// A null pointer and a JSON null both give no value. A string comes back bare, without quotation
// marks, while numbers, arrays and objects come back as dumpJson writes them.
std::optional<QString> textOf(const OJson *value)
{
    if (!value)
        return std::nullopt;
    switch (value->type()) {
    case OJson::value_t::null:
    case OJson::value_t::discarded:
        return std::nullopt;
    case OJson::value_t::string:
        return fromStd(value->get_ref<const std::string &>());
    case OJson::value_t::boolean:
        return value->get_ref<const bool &>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return dumpJson(*value);
    }
}

// A null or non-object input gives null, so lookups can be chained without checks in between. The
// result points into the object and must not outlive it or a change to it.
const OJson *member(const OJson *object, const char *key)
{
    if (!object || !object->is_object())
        return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

} // namespace zelvo::parser
