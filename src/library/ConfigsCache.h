#pragma once

// The two stored records of the configs controller: the cache of the lists as last shown
// ("zelvo_connect_configs": {"groups": [...], "imported": [...]}), from which the connect screen
// shows its last picture at once on start, and the user's group order ("zelvo_group_order":
// {"order": [group id...]}). Absent values are written as null; the free list and the pinging
// flags are never stored.

#include "library/ConfigsState.h"
#include "util/Json.h"

#include <QStringList>
#include <optional>

namespace zelvo {

// The cache record of a state.
OJson configsCacheJson(const ConfigsState &state);
// The state a cache record holds; nothing when a member has an unexpected type (a record this
// program did not write). Items that are not objects are skipped; the free list is empty and
// every flag false.
std::optional<ConfigsState> readConfigsCache(const OJson &record);
// Older caches kept the imported configs as groups of kind `imported`: when the imported list is
// empty, such groups are taken out and their configs, in order, become the imported list.
ConfigsState withImportedGroupsMerged(ConfigsState state);

// The group order record, and its reading: the items of "order" as texts, empty when "order" is
// not a list.
OJson groupOrderJson(const QStringList &order);
QStringList readGroupOrder(const OJson &record);

} // namespace zelvo
