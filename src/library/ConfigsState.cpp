/*
 * Both functions walk the groups, then the imported and the free configs; the refreshing and
 * loading flags play no part.
 */
#include "library/ConfigsState.h"

namespace zelvo {

bool ConfigsState::isEmpty() const
{
    // Groups without configs do not count: a state holding only such groups is empty.
    for (const ConfigGroup &g : groups) {
        if (!g.configs.isEmpty())
            return false;
    }
    return importedConfigs.isEmpty() && freeConfigs.isEmpty();
}

int ConfigsState::reachableCount() const
{
    int n = 0;
    auto count = [&n](const ConfigList &list) {
        for (const PingedConfig &c : list)
            n += c.ping ? 1 : 0;
    };
    for (const ConfigGroup &g : groups)
        count(g.configs);
    count(importedConfigs);
    count(freeConfigs);
    return n;
}

} // namespace zelvo
