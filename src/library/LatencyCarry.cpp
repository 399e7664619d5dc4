/*
 * Gives the configs of a rebuilt list the latencies of the previous one. LatencyIndex fills its
 * table by text on construction and its table by connection key on the first lookup of an unlisted
 * text; withCarried asks it once per config and sets the pinging flag along the way. A ConfigFacts
 * passed to the index is kept as a plain pointer and must outlive it.
 */
#include "library/LatencyCarry.h"

#include "profiles/ConfigParser.h"

#include <algorithm>

namespace zelvo {

LatencyIndex::LatencyIndex(const QList<ConfigGroup> &groups, const ConfigList &imported, ConfigFacts *facts)
    : m_groups(groups)
    , m_imported(imported)
    , m_facts(facts)
{
    qsizetype count = m_imported.size();
    for (const ConfigGroup &g : m_groups)
        count += g.configs.size();
    m_byUri.reserve(count);
    // insert replaces an earlier entry, so the order of forEach decides which config wins under
    // one text.
    forEach([this](const PingedConfig &c) { m_byUri.insert(c.entry.uri, c.ping); });
}

template<typename Visit>
void LatencyIndex::forEach(Visit visit) const
{
    for (const ConfigGroup &g : m_groups) {
        for (const PingedConfig &c : g.configs)
            visit(c);
    }
    for (const PingedConfig &c : m_imported)
        visit(c);
}

std::optional<qint64> LatencyIndex::carried(const QString &uri)
{
    const auto exact = m_byUri.constFind(uri);
    // A text listed without a latency ends here with nothing, even if another config of the same
    // server has one.
    if (exact != m_byUri.constEnd())
        return *exact;
    const auto keyOf = [this](const QString &text) { return m_facts ? m_facts->connectionKey(text) : connKey(text); };
    if (!m_keysBuilt) {
        forEach([this, &keyOf](const PingedConfig &c) {
            const QString key = keyOf(c.entry.uri);
            // A measured latency is not replaced by a failed one under the same key.
            if (!c.ping && m_byKey.contains(key))
                return;
            // Latencies of 80, none and 95 under one key leave 95; 80 followed by none leaves 80.
            m_byKey.insert(key, c.ping);
        });
        m_keysBuilt = true;
    }
    return m_byKey.value(keyOf(uri), std::nullopt);
}

ConfigList withCarried(const ConfigList &configs, LatencyIndex &index, Marking marking, ConfigFacts *facts)
{
    ConfigList out;
    for (const PingedConfig &c : configs) {
        // The test for information lines runs only for measurable; with all, those lines are
        // marked as well.
        const bool info = marking == Marking::measurable
                          && (facts ? facts->isInfo(c.entry.uri) : ConfigParser::isInfoUri(c.entry.uri));
        const bool pinging = marking == Marking::all || (marking == Marking::measurable && !info);
        out.append(PingedConfig{c.entry, index.carried(c.entry.uri), pinging});
    }
    return out;
}

ConfigList withPinging(ConfigList list, bool pinging)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).pinging != pinging)
            list[i].pinging = pinging; // blocks already right are not copied
    }
    return list;
}

bool anyLatency(const QList<ConfigGroup> &groups, const ConfigList &imported)
{
    for (const ConfigGroup &g : groups) {
        for (const PingedConfig &c : g.configs) {
            if (c.ping)
                return true;
        }
    }
    return std::any_of(imported.begin(), imported.end(), [](const PingedConfig &c) { return c.ping.has_value(); });
}

} // namespace zelvo
