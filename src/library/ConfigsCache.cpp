#include "library/ConfigsCache.h"

#include "library/LibraryJson.h"

#include <algorithm>

namespace zelvo {

namespace {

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

// Readers that tell an unexpected type (ok = false) from a missing value.
std::optional<QString> readText(const OJson &v, bool &ok)
{
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string()) {
        ok = false;
        return std::nullopt;
    }
    return fromStd(v.get<std::string>());
}

std::optional<double> readReal(const OJson &v, bool &ok)
{
    if (v.is_null())
        return std::nullopt;
    if (!v.is_number()) {
        ok = false;
        return std::nullopt;
    }
    return v.get<double>();
}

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

} // namespace

OJson configsCacheJson(const ConfigsState &state)
{
    OJson groups = OJson::array();
    for (const ConfigGroup &g : state.groups) {
        OJson j = OJson::object();
        j["id"] = toStd(g.id);
        j["name"] = toStd(g.name);
        j["subtitle"] = optionalJson(g.subtitle);
        j["usedFraction"] = optionalJson(g.usedFraction);
        j["remainingLabel"] = optionalJson(g.remainingLabel);
        j["kind"] = toStd(groupKindName(g.kind));
        OJson configs = OJson::array();
        for (const PingedConfig &c : g.configs)
            configs.push_back(configJson(c));
        j["configs"] = std::move(configs);
        groups.push_back(std::move(j));
    }
    OJson imported = OJson::array();
    for (const PingedConfig &c : state.importedConfigs)
        imported.push_back(configJson(c));
    OJson record = OJson::object();
    record["groups"] = std::move(groups);
    record["imported"] = std::move(imported);
    return record;
}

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

ConfigsState withImportedGroupsMerged(ConfigsState state)
{
    const bool hasImportedGroups = std::any_of(state.groups.begin(), state.groups.end(), [](const ConfigGroup &g) {
        return g.kind == GroupKind::imported;
    });
    if (!hasImportedGroups || !state.importedConfigs.isEmpty())
        return state;
    QList<ConfigGroup> kept;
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
