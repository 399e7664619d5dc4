/*
 * Remembers what parsing found out about each config text. Every question goes through one lookup
 * that finds or creates the text's entry, first by character address, then by content; the answer
 * is worked out on first use and kept there.
 */
#include "library/ConfigFacts.h"

#include "profiles/ConfigParser.h"

#include <algorithm>

namespace zelvo {

ConfigFacts::Facts &ConfigFacts::of(const QString &uri)
{
    const auto shared = m_byData.constFind(uri.constData());
    // The address alone does not identify a text, so the length must match too.
    if (shared != m_byData.constEnd() && m_entries.at(*shared).text.size() == uri.size())
        return m_entries[*shared].facts;
    const auto known = m_byText.constFind(uri);
    if (known != m_byText.constEnd())
        return m_entries[*known].facts;
    const qsizetype at = m_entries.size();
    // Appending may move the entries, so both tables hold indexes, and a returned reference lasts
    // only until the next new text.
    m_entries.append(Entry{uri, Facts{}});
    m_byText.insert(uri, at);
    // Only characters the text owns stay put; those of raw data belong to somebody else.
    if (uri.data_ptr().isMutable())
        m_byData.insert(uri.constData(), at);
    return m_entries[at].facts;
}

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
    // With 500 listed the limit is 4096 entries; with 2000 it is 8000.
    if (m_entries.size() > std::max<qsizetype>(4 * listed, 4096)) {
        // The address table must go together with the entries, whose references keep those
        // addresses from being reused.
        m_byData.clear();
        m_byText.clear();
        m_entries.clear();
    }
}

} // namespace zelvo
