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
// The same record as compact JSON text, written straight from the state: the text
// dumpJson(configsCacheJson(state)) gives, without building the JSON tree of 20,000 configs. (It
// is built in memory from TextBuffers when some is to spare.)
QString configsCacheText(const ConfigsState &state);
// The state a cache record holds; nothing when a member has an unexpected type (a record this
// program did not write). Items that are not objects are skipped; the free list is empty and
// every flag false.
std::optional<ConfigsState> readConfigsCache(const OJson &record);
// The state a cache text holds, read straight from the text, for a text shaped the way
// configsCacheText writes it. Nothing for any other text (not JSON, a member repeated or of
// another type, a latency that is not an integer, unknown members, ...): such a text is read with
// readConfigsCache from its JSON tree, which alone decides what it holds.
std::optional<ConfigsState> readConfigsCacheText(QStringView text);
// Older caches kept the imported configs as groups of kind `imported`: when the imported list is
// empty, such groups are taken out and their configs, in order, become the imported list.
ConfigsState withImportedGroupsMerged(ConfigsState state);

// The group order record, and its reading: the items of "order" as texts, empty when "order" is
// not a list.
OJson groupOrderJson(const QStringList &order);
QStringList readGroupOrder(const OJson &record);

} // namespace zelvo
