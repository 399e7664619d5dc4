#pragma once

// The orders the connect screen shows its lists in: the configs of a group by latency, the groups
// in the user's order, the imported configs in the order of the user's imported list. Pure
// functions of their arguments.

#include "library/ConfigEntry.h"
#include "library/ConfigFacts.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace zelvo {

// Half the measurement for WireGuard configs, absent otherwise. `facts`, when given, saves
// parsing the text to learn whether it is WireGuard.
std::optional<qint64> estimatedMs(const PingedConfig &config, ConfigFacts *facts = nullptr);
// estimatedMs when present, otherwise the measurement.
std::optional<qint64> pingSortKey(const PingedConfig &config, ConfigFacts *facts = nullptr);

// Configs with a latency first, ascending by pingSortKey, then those without; configs with the
// same key keep their order.
ConfigList sortedByLatency(const ConfigList &configs, ConfigFacts *facts = nullptr);

// The groups whose ids `order` names, in that order, then all others in their current order;
// unchanged when `order` is empty. Ids naming no group are passed over.
QList<ConfigGroup> inGroupOrder(QList<ConfigGroup> groups, const QStringList &order);

// The configs in the order of `texts`, matched by exact text; configs whose text is not there
// follow in their current order.
ConfigList inTextOrder(const ConfigList &configs, const QStringList &texts);

} // namespace zelvo
