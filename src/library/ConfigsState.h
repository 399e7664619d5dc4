#pragma once

// What the configs controller publishes: the lists of the connect screen as one immutable value,
// and what one publication changed in them.

#include "library/ConfigEntry.h"

#include <QList>
#include <QString>

namespace zelvo {

struct ConfigsState {
    QList<ConfigGroup> groups;
    ConfigList importedConfigs;
    ConfigList freeConfigs;
    bool refreshing = false;
    bool freeLoading = false;
    bool freeFetchedOnce = false;

    bool isEmpty() const;
    int reachableCount() const;
};

// What one publication of the state changed, so that views update only that. `lists` names the
// lists whose configs may have changed in number, order or content; `config` names one config
// changed in place (latency or pinging flag) when that is all that changed.
struct ConfigsChange {
    enum List : unsigned {
        none = 0,
        groups = 1,   // the set, order or labels of the groups, or the configs of any group
        imported = 2, // the imported list
        free = 4,     // the free list
        flags = 8,    // refreshing, freeLoading or freeFetchedOnce
    };
    unsigned lists = none;
    // One config changed in place: the list's id (a group id, "imported" or "free") and the
    // config's index in it. Empty when the change is not of this kind.
    QString configList;
    qsizetype configIndex = -1;

    static ConfigsChange of(unsigned lists) { return ConfigsChange{lists, {}, -1}; }
    static ConfigsChange ofConfig(QString list, qsizetype index) { return ConfigsChange{none, std::move(list), index}; }
    bool isConfig() const { return configIndex >= 0; }
};

} // namespace zelvo
