// Connection keys: one key for every text that describes the same server connection.

#include "profiles/ConfigParser.h"

#include "profiles/ParserInternal.h"
#include "profiles/TextRules.h"
#include "profiles/UriSplit.h"

#include <algorithm>

namespace zelvo {

using namespace parser;

namespace {

using Pair = std::pair<QString, QString>;

QString joinSorted(QList<Pair> pairs)
{
    std::sort(pairs.begin(), pairs.end());
    QString out;
    for (const Pair &p : pairs) {
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += p.first;
        out += QLatin1Char('=');
        out += p.second;
    }
    return out;
}

// VMess carries its server in a base64 JSON payload, which a URI reading would lower-case and
// cut at its first "/". Its key is built from the decoded fields instead, without the name.
std::optional<QString> vmessKey(QStringView withoutName)
{
    const std::optional<QByteArray> payload = tryB64Bytes(withoutName.sliced(8));
    if (!payload)
        return std::nullopt;
    const std::optional<OJson> json = decodeJson(*payload);
    if (!json || !json->is_object())
        return std::nullopt;
    QList<Pair> pairs;
    for (auto it = json->begin(); it != json->end(); ++it) {
        if (it.key() == "ps")
            continue;
        pairs.append({fromStd(it.key()), textOf(&it.value()).value_or(QString())});
    }
    return QStringLiteral("vmess://") + joinSorted(std::move(pairs));
}

QString keyOf(const QString &trimmed)
{
    const qsizetype hash = trimmed.indexOf(u'#');
    const QStringView rest = QStringView(trimmed).first(hash < 0 ? trimmed.size() : hash);

    if (rest.startsWith(u"vmess://"))
        return vmessKey(rest).value_or(trimmed);
    if (rest.startsWith(u"ss://")) {
        // The older Shadowsocks form has no host of its own, only one base64 block: keyed by
        // that block as written.
        const qsizetype query = rest.indexOf(u'?');
        if (!rest.first(query < 0 ? rest.size() : query).contains(u'@'))
            return rest.toString();
    }

    const std::optional<UriParts> uri = splitUri(rest);
    if (!uri)
        return trimmed;
    QList<Pair> pairs;
    QueryItems::forEach(uri->query, [&pairs](const QueryItems::Item &item) {
        pairs.append({percentDecode(item.name, true), percentDecode(item.value, true)});
    });

    QString key = uri->scheme.toString().toLower() + QStringLiteral("://");
    if (!uri->userInfo.isEmpty())
        key += uri->userInfo.toString() + QLatin1Char('@');
    key += uri->host;
    if (uri->port)
        key += QLatin1Char(':') + QString::number(*uri->port);
    if (!pairs.isEmpty())
        key += QLatin1Char('?') + joinSorted(std::move(pairs));
    return key;
}

} // namespace

QString connKey(const QString &uri)
{
    const QString trimmed = uri.trimmed();
    try {
        return keyOf(trimmed);
    } catch (...) {
        return trimmed;
    }
}

} // namespace zelvo
