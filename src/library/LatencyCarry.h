#pragma once

// Latencies carried from one picture of the lists to the next: when the lists are rebuilt from
// the subscriptions and the imported configs, every config keeps the latency last measured for
// the same text or, failing that, for the same server (connection key). Pure functions of their
// arguments (a ConfigFacts table only saves parsing).

#include "library/ConfigEntry.h"
#include "library/ConfigFacts.h"

#include <QHash>
#include <QList>
#include <optional>

namespace zelvo {

// The latencies of a previous picture, by text and, built only when a text is not found, by
// connection key (computing a key parses the config; with `facts` only the keys not known there
// are computed). Groups come first, then the imported configs; under one text the last config
// wins, under one connection key the last one with a latency (a failed measurement never hides a
// known one).
class LatencyIndex
{
public:
    LatencyIndex(const QList<ConfigGroup> &groups, const ConfigList &imported, ConfigFacts *facts = nullptr);
    // The latency under the exact text when the text was listed, else the one under its connection
    // key; nothing when neither was listed or the one found had no latency.
    std::optional<qint64> carried(const QString &uri);

private:
    template<typename Visit>
    void forEach(Visit visit) const;
    QList<ConfigGroup> m_groups; // shared with the state, not copied
    ConfigList m_imported;
    QHash<QString, std::optional<qint64>> m_byUri;
    QHash<QString, std::optional<qint64>> m_byKey;
    bool m_keysBuilt = false;
    ConfigFacts *m_facts;
};

// Which configs of a rebuilt list are marked as being measured.
enum class Marking {
    none,
    all,
    measurable, // all but the information lines, which are never measured
};

// The configs with the latency the index carries for each, marked as `marking` says (`facts`,
// when given, tells the information lines).
ConfigList withCarried(const ConfigList &configs, LatencyIndex &index, Marking marking, ConfigFacts *facts = nullptr);

// The configs with every pinging flag set to `pinging`.
ConfigList withPinging(ConfigList list, bool pinging);

// Whether any config of the groups or the imported list has a latency.
bool anyLatency(const QList<ConfigGroup> &groups, const ConfigList &imported);

} // namespace zelvo
