/*
 * Puts configs and groups into display order without changing them. For configs, a sort key is
 * paired with the config's position, the pairs are stable-sorted, and the configs are copied out
 * in that order. A config without a key gets the largest value of the key type, which places it
 * behind those with smaller keys. Groups have no sort key: they are picked out by id, and the rest
 * follow.
 */
#include "library/ConfigOrder.h"

#include "profiles/ConfigParser.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <utility>

namespace zelvo {

namespace {

// The configs at the positions of `keys` after a stable sort by the first member.
template<typename Key>
ConfigList stableSortedBy(const ConfigList &configs, QList<std::pair<Key, qsizetype>> keys)
{
    // The position is not compared, so equal keys keep their order only because the sort is
    // stable.
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    ConfigList out;
    for (const auto &k : keys)
        out.append(configs[k.second]);
    return out;
}

} // namespace

std::optional<qint64> estimatedMs(const PingedConfig &config, ConfigFacts *facts)
{
    return facts ? facts->estimatedMs(config.entry.uri, config.ping) : estimatedPingMs(config.entry.uri, config.ping);
}

std::optional<qint64> pingSortKey(const PingedConfig &config, ConfigFacts *facts)
{
    if (!config.ping)
        return std::nullopt;
    const auto estimate = estimatedMs(config, facts);
    return estimate ? estimate : config.ping;
}

ConfigList sortedByLatency(const ConfigList &configs, ConfigFacts *facts)
{
    // The sort key is computed once per config, not once per comparison.
    QList<std::pair<qint64, qsizetype>> keys;
    keys.reserve(configs.size());
    for (qsizetype i = 0; i < configs.size(); ++i) {
        const auto key = pingSortKey(configs[i], facts);
        keys.append({key ? *key : std::numeric_limits<qint64>::max(), i});
    }
    return stableSortedBy(configs, std::move(keys));
}

QList<ConfigGroup> inGroupOrder(QList<ConfigGroup> groups, const QStringList &order)
{
    if (order.isEmpty())
        return groups;
    QList<ConfigGroup> ordered;
    ordered.reserve(groups.size());
    // Marks the groups already placed, so an id listed twice cannot place one group twice. If two
    // groups share an id, one mention takes the first, and the second follows with the rest.
    QList<bool> taken(groups.size(), false);
    for (const QString &id : order) {
        for (qsizetype i = 0; i < groups.size(); ++i) {
            if (!taken[i] && groups[i].id == id) {
                ordered.append(groups[i]);
                taken[i] = true;
                break;
            }
        }
    }
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (!taken[i])
            ordered.append(groups[i]);
    }
    return ordered;
}

ConfigList inTextOrder(const ConfigList &configs, const QStringList &texts)
{
    // For a repeated text the last position wins, since insert replaces the value: "a", "b", "a"
    // ranks b at 1 and a at 2.
    QHash<QString, qsizetype> rank;
    for (qsizetype i = 0; i < texts.size(); ++i)
        rank.insert(texts[i], i);
    QList<std::pair<qsizetype, qsizetype>> keys;
    for (qsizetype i = 0; i < configs.size(); ++i)
        keys.append({rank.value(configs[i].entry.uri, std::numeric_limits<qsizetype>::max()), i});
    return stableSortedBy(configs, std::move(keys));
}

} // namespace zelvo
