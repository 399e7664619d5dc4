#include "library/ConfigFacts.h"

#include "profiles/ConfigParser.h"

#include <algorithm>

namespace zelvo {

bool ConfigFacts::isInfo(const QString &uri)
{
    Facts &f = of(uri);
    if (f.info < 0)
        f.info = ConfigParser::isInfoUri(uri) ? 1 : 0;
    return f.info == 1;
}

bool ConfigFacts::isWireguard(const QString &uri)
{
    Facts &f = of(uri);
    if (f.wireguard < 0)
        f.wireguard = isWireguardUri(uri) ? 1 : 0;
    return f.wireguard == 1;
}

QString ConfigFacts::connectionKey(const QString &uri)
{
    Facts &f = of(uri);
    if (!f.key)
        f.key = connKey(uri);
    return *f.key;
}

std::optional<qint64> ConfigFacts::estimatedMs(const QString &uri, std::optional<qint64> ms)
{
    // Only WireGuard configs have an estimate; theirs is worked out where it is defined.
    if (!ms || !isWireguard(uri))
        return std::nullopt;
    return estimatedPingMs(uri, ms);
}

void ConfigFacts::limitTo(qsizetype listed)
{
    if (m_facts.size() > std::max<qsizetype>(4 * listed, 4096))
        m_facts.clear();
}

} // namespace zelvo
