/*
 * Turns the state of groups and imported configs into a JSON record and back, in two ways: through
 * a JSON tree, and straight between text and state. Both writers must produce the same record. The
 * direct reader accepts just the usual shape and gives nothing for other text, which may still be
 * readable as a tree by readConfigsCache. Further helpers move the configs of imported groups into
 * the imported list, and write and read the order of group ids.
 */
#include "library/ConfigsCache.h"

#include "library/LibraryJson.h"
#include "library/TextBuffers.h"

#include <algorithm>
#include <limits>

namespace zelvo {

namespace {

// The members and their order must match what appendConfigs writes by hand; a member added here
// has to be added there and to CacheTextReader too.
OJson configJson(const PingedConfig &c)
{
    OJson j = OJson::object();
    j["remark"] = toStd(c.entry.remark);
    j["uri"] = toStd(c.entry.uri);
    j["ping"] = c.ping ? OJson(*c.ping) : OJson();
    return j;
}

template<typename T>
OJson optionalJson(const std::optional<T> &v)
{
    if (!v)
        return OJson();
    if constexpr (std::is_same_v<T, QString>)
        return OJson(toStd(*v));
    else
        return OJson(*v);
}

// A group's record with the given list of configs, its last member.
OJson groupJson(const ConfigGroup &g, OJson configs)
{
    OJson j = OJson::object();
    j["id"] = toStd(g.id);
    j["name"] = toStd(g.name);
    j["subtitle"] = optionalJson(g.subtitle);
    j["usedFraction"] = optionalJson(g.usedFraction);
    j["remainingLabel"] = optionalJson(g.remainingLabel);
    j["kind"] = toStd(groupKindName(g.kind));
    // configsCacheText cuts the dumped text right behind this member's name, so no member may
    // follow it.
    j["configs"] = std::move(configs);
    return j;
}

// Readers that tell an unexpected type (ok = false) from a missing value.
std::optional<QString> readText(const OJson &v, bool &ok)
{
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string()) {
        // The readers set ok to false and do not set it back to true, so a caller can pass one
        // flag through several reads and test it once at the end.
        ok = false;
        return std::nullopt;
    }
    return fromStd(v.get<std::string>());
}

std::optional<double> readReal(const OJson &v, bool &ok)
{
    if (v.is_null())
        return std::nullopt;
    // Whole numbers pass as well: 1 and 0.5 are both valid here.
    if (!v.is_number()) {
        ok = false;
        return std::nullopt;
    }
    return v.get<double>();
}

// Null gives an empty list, while a value of another type than array clears ok and gives nothing.
// Within the array, an item that is not an object is skipped, but an object with a member of the
// wrong type rejects the whole list.
std::optional<ConfigList> readConfigs(const OJson &list, bool &ok)
{
    ConfigList out;
    if (list.is_null())
        return out;
    if (!list.is_array()) {
        ok = false;
        return std::nullopt;
    }
    for (const OJson &item : list) {
        if (!item.is_object())
            continue;
        PingedConfig c;
        c.entry.remark = readText(jsonMember(item, "remark"), ok).value_or(QString());
        c.entry.uri = readText(jsonMember(item, "uri"), ok).value_or(QString());
        c.ping = asCount(jsonMember(item, "ping"), ok);
        if (!ok)
            return std::nullopt;
        out.append(std::move(c));
    }
    return out;
}

// --- writing the text straight from the state ---------------------------------------------------
//
// The text must be the one dumpJson gives for the record's tree, character for character.

void appendString(QString &out, const QString &text)
{
    // The fallback appends the whole string again, so this relies on appendJsonString leaving
    // `out` as it was when it returns false.
    if (!appendJsonString(out, text))
        out += dumpJson(OJson(toStd(text)));
}

// A config with remark a, uri b and latency 120 becomes {"remark":"a","uri":"b","ping":120};
// without a latency the last value is null. No spaces are written, as the text has to equal the
// dumped tree.
void appendConfigs(QString &out, const ConfigList &configs)
{
    out += u'[';
    bool first = true;
    for (const PingedConfig &c : configs) {
        if (!first)
            out += u',';
        first = false;
        out += u"{\"remark\":";
        appendString(out, c.entry.remark);
        out += u",\"uri\":";
        appendString(out, c.entry.uri);
        out += u",\"ping\":";
        if (c.ping)
            out += QString::number(*c.ping);
        else
            out += u"null";
        out += u'}';
    }
    out += u']';
}

// --- reading the text straight into a state -----------------------------------------------------
//
// Events of nlohmann's reader for the record as configsCacheText writes it. Anything else stops
// the reading (`unusual`), and the text is then read through its JSON tree.

class CacheTextReader
{
public:
    using number_integer_t = OJson::number_integer_t;
    using number_unsigned_t = OJson::number_unsigned_t;
    using number_float_t = OJson::number_float_t;
    using string_t = OJson::string_t;
    using binary_t = OJson::binary_t;

    // Filled while reading, so it may be incomplete after a stop; it is to be used only when
    // sax_parse has returned true.
    ConfigsState state;

    bool null() { return value(Value::null); }
    // No member of the record holds a boolean. As in the other events, returning false ends the
    // parse.
    bool boolean(bool) { return false; }
    bool number_integer(number_integer_t v)
    {
        // Both forms are kept because the member decides which one counts: "ping" takes the
        // integer, "usedFraction" the real, so a fraction written as 1 is read too.
        m_integer = v;
        m_real = double(v);
        return value(Value::integer);
    }
    bool number_unsigned(number_unsigned_t v)
    {
        // The parser reports non-negative integers here. Values beyond the qint64 range are capped
        // at its maximum, where a plain cast could turn them negative.
        m_integer = qint64(std::min<number_unsigned_t>(v, number_unsigned_t(std::numeric_limits<qint64>::max())));
        m_real = double(v);
        return value(Value::integer);
    }
    bool number_float(number_float_t v, const string_t &)
    {
        m_real = v;
        return value(Value::real);
    }
    bool string(string_t &v)
    {
        m_text = fromStd(v);
        return value(Value::text);
    }
    bool binary(binary_t &) { return false; }
    bool key(string_t &k)
    {
        // The member's enum value is its bit in m_seen: "uri" is 10, so it sets 1 << 10. The enum
        // must therefore stay within the bits of an unsigned.
        const int member = memberOf(k);
        if (member < 0 || (m_seen & (1u << member)))
            return false; // unknown or repeated
        m_seen |= 1u << member;
        m_member = member;
        return true;
    }
    bool start_object(std::size_t)
    {
        // An object may begin only as the record itself or as an item of one of the three lists.
        // As the value of a member, or inside a config, it stops the reading.
        switch (m_where) {
        case Where::start:
            m_where = Where::record;
            return true;
        case Where::groups:
            m_where = Where::group;
            m_group = ConfigGroup{};
            // The enclosing object's bits can be cleared here because start_array saved them when
            // the list was opened.
            m_seen = 0;
            return true;
        case Where::groupConfigs:
        case Where::imported:
            // Configs occur in two lists; this remembers which one, so that end_object appends to
            // the right list and returns to it.
            m_configIn = m_where;
            m_where = Where::config;
            m_config = PingedConfig{};
            m_seen = 0;
            return true;
        default:
            return false;
        }
    }
    bool end_object()
    {
        switch (m_where) {
        case Where::record:
            m_where = Where::done;
            return true;
        case Where::group:
            // A group joins the state when its object closes, by which time its configs are
            // complete. The moved-from m_group is assigned afresh by the next start_object before
            // it is filled again.
            state.groups.append(std::move(m_group));
            m_where = Where::groups;
            m_seen = m_recordSeen;
            return true;
        case Where::config:
            (m_configIn == Where::imported ? state.importedConfigs : m_group.configs).append(std::move(m_config));
            m_where = m_configIn;
            m_seen = m_configIn == Where::imported ? m_recordSeen : m_groupSeen;
            return true;
        default:
            return false;
        }
    }
    bool start_array(std::size_t)
    {
        // The key read just before decides which list this is. m_seen is saved because the objects
        // in the list reset it; without that, a second "groups" after the list would go unnoticed.
        // An array directly inside a list matches none of the cases and stops the reading.
        if (m_where == Where::record && m_member == kGroups) {
            m_recordSeen = m_seen;
            m_where = Where::groups;
            return true;
        }
        if (m_where == Where::record && m_member == kImported) {
            m_recordSeen = m_seen;
            m_where = Where::imported;
            return true;
        }
        if (m_where == Where::group && m_member == kConfigs) {
            m_groupSeen = m_seen;
            m_where = Where::groupConfigs;
            return true;
        }
        return false;
    }
    bool end_array()
    {
        // m_member still names a member of the last item here, which does no harm: the next event
        // is either a key, which replaces it, or the end of the object.
        switch (m_where) {
        case Where::groups:
        case Where::imported:
            m_where = Where::record;
            m_seen = m_recordSeen;
            return true;
        case Where::groupConfigs:
            m_where = Where::group;
            m_seen = m_groupSeen;
            return true;
        default:
            return false;
        }
    }
    // Malformed text ends the parse with false, just as an unusual shape does, so the result does
    // not tell the two apart.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    // The place in the record, which takes the role of a stack. The deepest path is record,
    // groups, group, groupConfigs, config; on the way out, end_object and end_array step back
    // along it.
    enum class Where { start, record, groups, group, groupConfigs, imported, config, done };
    enum class Value { null, integer, real, text };
    // Members by place: the record's, a group's, a config's.
    enum Member { kGroups, kImported, kId, kName, kSubtitle, kUsedFraction, kRemaining, kKind, kConfigs, kRemark, kUri, kPing };

    // Names count only in their own object: "id" inside a config gives -1, and key() then stops
    // the reading.
    int memberOf(const std::string &k) const
    {
        switch (m_where) {
        case Where::record:
            return k == "groups" ? kGroups : k == "imported" ? kImported : -1;
        case Where::group:
            return k == "id" ? kId : k == "name" ? kName : k == "subtitle" ? kSubtitle : k == "usedFraction" ? kUsedFraction
                 : k == "remainingLabel" ? kRemaining : k == "kind" ? kKind : k == "configs" ? kConfigs : -1;
        case Where::config:
            return k == "remark" ? kRemark : k == "uri" ? kUri : k == "ping" ? kPing : -1;
        default:
            return -1;
        }
    }

    // A scalar value of the member just named.
    bool value(Value v)
    {
        // The scalar events have stored their value in m_integer, m_real or m_text beforehand; `v`
        // tells which of them is current. The others may hold leftovers from earlier members.
        const bool isNull = v == Value::null;
        const bool isText = v == Value::text;
        if (m_where == Where::group) {
            switch (m_member) {
            case kId:
            case kName:
                if (!isNull && !isText)
                    return false;
                (m_member == kId ? m_group.id : m_group.name) = isText ? m_text : QString();
                return true;
            case kSubtitle:
            case kRemaining:
                if (!isNull && !isText)
                    return false;
                (m_member == kSubtitle ? m_group.subtitle : m_group.remainingLabel) =
                    isText ? std::optional<QString>(m_text) : std::nullopt;
                return true;
            case kUsedFraction:
                if (isText)
                    return false;
                m_group.usedFraction = isNull ? std::nullopt : std::optional<double>(m_real);
                return true;
            case kKind:
                if (!isNull && !isText)
                    return false;
                // Null and names that groupKindFromName does not know fall back to customSub, the
                // same as in readConfigsCache.
                m_group.kind = groupKindFromName(isText ? m_text : QString()).value_or(GroupKind::customSub);
                return true;
            case kConfigs:
                return isNull; // no configs
            default:
                return false;
            }
        }
        if (m_where == Where::config) {
            switch (m_member) {
            case kRemark:
            case kUri:
                if (!isNull && !isText)
                    return false;
                (m_member == kRemark ? m_config.entry.remark : m_config.entry.uri) = isText ? m_text : QString();
                return true;
            case kPing:
                // A latency with a fraction is truncated by the general reader; it is left to it.
                if (v == Value::integer)
                    m_config.ping = m_integer;
                // Null needs no assignment, since start_object has reset m_config and the latency
                // is still absent.
                return isNull || v == Value::integer;
            default:
                return false;
            }
        }
        // A null "groups" or "imported" ends here as well, although readConfigsCache takes it for
        // an empty list.
        return false; // "groups" or "imported" other than a list, or a value in a list
    }

    Where m_where = Where::start;
    Where m_configIn = Where::imported;
    int m_member = -1;
    unsigned m_seen = 0;       // members named so far in the object being read
    unsigned m_recordSeen = 0; // the same for the record and the group around a list
    unsigned m_groupSeen = 0;
    ConfigGroup m_group;
    PingedConfig m_config;
    qint64 m_integer = 0;
    double m_real = 0;
    QString m_text;
};

} // namespace

QString configsCacheText(const ConfigsState &state)
{
    // Room for the texts and the members around them ({"remark":"","uri":"","ping":},), the
    // latency's digits or null; escapes, rare, may take more.
    qsizetype size = 64;
    const auto count = [&size](const ConfigList &configs) {
        for (const PingedConfig &c : configs) {
            qsizetype digits = 4;
            if (c.ping) {
                // Counts the characters of the number, with one more for a minus sign. For -120
                // the count starts at 2, and the loop runs for -12 and -1, giving 4. Division
                // truncates towards zero, so negative values end the loop too.
                digits = *c.ping < 0 ? 2 : 1;
                for (qint64 v = *c.ping / 10; v != 0; v /= 10)
                    ++digits;
            }
            size += 31 + c.entry.remark.size() + c.entry.uri.size() + digits;
        }
    };
    for (const ConfigGroup &g : state.groups) {
        // The 256 is a flat allowance for the member names and the short texts, which are not
        // measured. A low estimate does not harm the result, because appending makes the string
        // grow.
        size += 256 + g.id.size() + g.name.size();
        count(g.configs);
    }
    count(state.importedConfigs);
    QString out = TextBuffers::shared().take(size);
    out += u"{\"groups\":[";
    bool first = true;
    for (const ConfigGroup &g : state.groups) {
        if (!first)
            out += u',';
        first = false;
        // The group's own members through the tree (a few per group); then its configs, the
        // last member, in place of the empty list there.
        QString head = dumpJson(groupJson(g, OJson::array()));
        // The dump ends in "configs":[]} and loses its last three characters, leaving "configs":
        // for appendConfigs to continue. The brace cut off here is put back after the list. This
        // needs a dump without spaces.
        head.chop(3); // "[]}"
        out += head;
        appendConfigs(out, g.configs);
        out += u'}';
    }
    out += u"],\"imported\":";
    appendConfigs(out, state.importedConfigs);
    out += u'}';
    return out;
}

// Builds the same record as configsCacheText, as a tree. A change to the members or their order
// has to be made in both.
OJson configsCacheJson(const ConfigsState &state)
{
    OJson groups = OJson::array();
    for (const ConfigGroup &g : state.groups) {
        OJson configs = OJson::array();
        for (const PingedConfig &c : g.configs)
            configs.push_back(configJson(c));
        groups.push_back(groupJson(g, std::move(configs)));
    }
    OJson imported = OJson::array();
    for (const PingedConfig &c : state.importedConfigs)
        imported.push_back(configJson(c));
    OJson record = OJson::object();
    record["groups"] = std::move(groups);
    record["imported"] = std::move(imported);
    return record;
}

// Either the whole state is returned or nothing: one member of an unexpected type rejects the
// record. Missing members get defaults, unknown ones are ignored, and group items that are not
// objects are skipped.
std::optional<ConfigsState> readConfigsCache(const OJson &record)
{
    if (!record.is_object())
        return std::nullopt;
    bool ok = true;
    ConfigsState state;
    const OJson &groups = jsonMember(record, "groups");
    if (!groups.is_null() && !groups.is_array())
        return std::nullopt;
    if (groups.is_array()) {
        for (const OJson &item : groups) {
            if (!item.is_object())
                continue;
            ConfigGroup g;
            g.id = readText(jsonMember(item, "id"), ok).value_or(QString());
            g.name = readText(jsonMember(item, "name"), ok).value_or(QString());
            g.subtitle = readText(jsonMember(item, "subtitle"), ok);
            g.usedFraction = readReal(jsonMember(item, "usedFraction"), ok);
            g.remainingLabel = readText(jsonMember(item, "remainingLabel"), ok);
            g.kind = groupKindFromName(readText(jsonMember(item, "kind"), ok).value_or(QString()))
                         .value_or(GroupKind::customSub);
            auto configs = readConfigs(jsonMember(item, "configs"), ok);
            // One test covers all the members above, including a "kind" of the wrong type, which
            // the fallback to customSub would otherwise hide.
            if (!ok || !configs)
                return std::nullopt;
            g.configs = std::move(*configs);
            state.groups.append(std::move(g));
        }
    }
    auto imported = readConfigs(jsonMember(record, "imported"), ok);
    if (!ok || !imported)
        return std::nullopt;
    state.importedConfigs = std::move(*imported);
    return state;
}

// An empty result means that the text is not in the usual shape, not that it is unreadable;
// parsing it to a tree for readConfigsCache may still succeed.
std::optional<ConfigsState> readConfigsCacheText(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    CacheTextReader reader;
    try {
        // True implies a complete record: a scalar or an array at the top is refused by the
        // reader, and sax_parse by default also rejects text after the record.
        if (!OJson::sax_parse(utf8.constBegin(), utf8.constEnd(), &reader))
            return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
    // A member of a local object is not moved implicitly on return, so without std::move the state
    // would be copied.
    return std::move(reader.state);
}

ConfigsState withImportedGroupsMerged(ConfigsState state)
{
    const bool hasImportedGroups = std::any_of(state.groups.begin(), state.groups.end(), [](const ConfigGroup &g) {
        return g.kind == GroupKind::imported;
    });
    // When the imported list already holds configs, the state is returned unchanged, imported
    // groups included; nothing is mixed into an existing list.
    if (!hasImportedGroups || !state.importedConfigs.isEmpty())
        return state;
    QList<ConfigGroup> kept;
    // Configs are appended in group order, so imported groups of 2 and 3 configs give a list of 5,
    // with repeated configs kept. std::as_const keeps the loop from detaching the shared list.
    for (const ConfigGroup &g : std::as_const(state.groups)) {
        if (g.kind == GroupKind::imported)
            state.importedConfigs.append(g.configs);
        else
            kept.append(g);
    }
    state.groups = std::move(kept);
    return state;
}

OJson groupOrderJson(const QStringList &order)
{
    OJson list = OJson::array();
    for (const QString &id : order)
        list.push_back(toStd(id));
    OJson record = OJson::object();
    record["order"] = std::move(list);
    return record;
}

// Without an "order" array the result is empty, which inGroupOrder takes as leaving the groups as
// they are.
QStringList readGroupOrder(const OJson &record)
{
    QStringList order;
    const OJson &list = jsonMember(record, "order");
    if (list.is_array()) {
        for (const OJson &id : list)
            order.append(asString(id));
    }
    return order;
}

} // namespace zelvo
