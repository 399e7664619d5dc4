/*
 * Turns published or stored JSON into ranked backend origins and checks the signature that covers
 * them. A published text goes through SignedEnvelope::parse, which only decodes, then
 * EndpointVerifier::verify, and only then should its payload be given to
 * EndpointDoc::fromPayloadBytes. Parsing is lenient about single fields, which fall back to
 * defaults, but strict about the overall shape. The pin table at the end is separate shared state
 * that maps a host to the address to connect to.
 */
#include "backend/Endpoint.h"

#include "backend/Crypto.h"
#include "util/JsonRead.h"

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvo {

QString endpointTypeJsonName(EndpointType type)
{
    switch (type) {
    case EndpointType::cfWorker: return QStringLiteral("cf-worker");
    case EndpointType::cfFront: return QStringLiteral("cf-front");
    case EndpointType::direct: break;
    }
    return QStringLiteral("direct");
}

EndpointType endpointTypeFromJsonName(const QString &name)
{
    if (name == QLatin1String("cf-worker"))
        return EndpointType::cfWorker;
    if (name == QLatin1String("cf-front"))
        return EndpointType::cfFront;
    return EndpointType::direct;
}

QString normalizeOrigin(const QString &origin)
{
    QString s = origin.trimmed();
    // Spaces are trimmed before the slashes, so " x// " becomes "x". Origins are compared as plain
    // text elsewhere, so two spellings of one origin must end up the same here.
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

bool Endpoint::isValid() const
{
    return origin.startsWith(QLatin1String("https://")) || origin.startsWith(QLatin1String("http://"));
}

QString Endpoint::host() const
{
    const QUrl url(origin, QUrl::StrictMode);
    return url.isValid() ? url.host() : QString();
}

std::optional<QString> Endpoint::pinnedIp() const
{
    if (ip && !ip->isEmpty())
        return ip;
    return std::nullopt;
}

QString Endpoint::toString() const
{
    return QStringLiteral("Endpoint(%1 %2 p%3)").arg(endpointTypeJsonName(type), origin).arg(priority);
}

namespace {
std::optional<QString> optionalText(const OJson &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return std::nullopt;
    // A blank string gives a present but empty value, unlike a missing or non-text one, which is
    // why pinnedIp tests for emptiness as well.
    return fromStd(it->get<std::string>()).trimmed();
}

// A JSON number truncated to an integer of type T, clamped to T's range; fallback otherwise.
template<typename T>
T truncatedNumber(const OJson &map, const char *key, T fallback)
{
    auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return fallback;
    if (it->is_number_integer()) {
        if (it->is_number_unsigned()) {
            const auto v = it->get<std::uint64_t>();
            // The comparison is made in 64 unsigned bits before narrowing, so a large value cannot
            // wrap: 3000000000 read as a 32-bit int gives 2147483647.
            return v > std::uint64_t(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max() : T(v);
        }
        const auto v = it->get<std::int64_t>();
        return T(std::clamp<std::int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
    // Truncation goes toward zero, so 2.9 gives 2 and -2.9 gives -2.
    const double d = std::trunc(it->get<double>());
    if (!std::isfinite(d))
        return fallback;
    // For 64-bit T the maximum rounds up to 2^63 as a double, which T cannot hold. Using >=
    // catches that value too, so the cast at the end stays within range.
    if (d >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (d <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return T(d);
}
} // namespace

Endpoint Endpoint::fromJson(const OJson &map)
{
    Endpoint e;
    // The default endpoint has an empty origin, so isValid is false and callers that filter on it
    // drop the entry.
    if (!map.is_object())
        return e;
    e.origin = normalizeOrigin(optionalText(map, "origin").value_or(QString()));
    e.priority = truncatedNumber<int>(map, "priority", 0);
    e.type = endpointTypeFromJsonName(optionalText(map, "type").value_or(QString()));
    e.sni = optionalText(map, "sni");
    e.hostHeader = optionalText(map, "hostHeader");
    e.ip = optionalText(map, "ip");
    return e;
}

OJson Endpoint::toJson() const
{
    OJson j = OJson::object();
    j["origin"] = toStd(origin);
    j["priority"] = priority;
    j["type"] = toStd(endpointTypeJsonName(type));
    if (sni)
        j["sni"] = toStd(*sni);
    if (hostHeader)
        j["hostHeader"] = toStd(*hostHeader);
    if (ip)
        j["ip"] = toStd(*ip);
    return j;
}

QList<Endpoint> EndpointDoc::ranked() const
{
    QList<Endpoint> list;
    for (const Endpoint &e : endpoints)
        if (e.isValid())
            list.append(e);
    // The sort must be stable to keep document order among equals: priorities 50, 100, 50 come out
    // as 100, then the first 50, then the second.
    std::stable_sort(list.begin(), list.end(), [](const Endpoint &a, const Endpoint &b) { return a.priority > b.priority; });
    return list;
}

std::optional<EndpointDoc> EndpointDoc::fromJson(const OJson &map)
{
    if (!map.is_object())
        return std::nullopt;
    EndpointDoc doc;
    // The short name wins whenever it is present, even with an unusable value: "v" as text beside
    // "version" 3 gives 1, not 3. "issued" and "issuedAt" follow the same rule, with 0 as the
    // default.
    doc.version = truncatedNumber<int>(map, "v", map.contains("v") ? 1 : truncatedNumber<int>(map, "version", 1));
    doc.issuedAt = map.contains("issued") ? truncatedNumber<qint64>(map, "issued", 0)
                                          : truncatedNumber<qint64>(map, "issuedAt", 0);
    auto it = map.find("endpoints");
    // A missing or null list still gives a document, one with no endpoints; any other non-array
    // rejects the whole document.
    if (it != map.end() && !it->is_null()) {
        if (!it->is_array())
            return std::nullopt;
        for (const OJson &entry : *it) {
            if (!entry.is_object())
                continue;
            Endpoint e = Endpoint::fromJson(entry);
            if (e.isValid())
                doc.endpoints.append(e);
        }
    }
    return doc;
}

std::optional<EndpointDoc> EndpointDoc::fromPayloadBytes(const QByteArray &bytes)
{
    const std::optional<OJson> j = readJsonText(bytes).value;
    if (!j || !j->is_object())
        return std::nullopt;
    return fromJson(*j);
}

OJson EndpointDoc::toJson() const
{
    OJson j = OJson::object();
    // These are the names fromJson looks for first, so a stored document reads back with the same
    // version and issue time.
    j["v"] = version;
    j["issued"] = issuedAt;
    OJson list = OJson::array();
    for (const Endpoint &e : endpoints)
        list.push_back(e.toJson());
    j["endpoints"] = std::move(list);
    return j;
}

std::optional<SignedEnvelope> SignedEnvelope::parse(const QString &text, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<SignedEnvelope> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const auto j = parseJson(text);
    if (!j || !j->is_object())
        return fail(QStringLiteral("envelope is not a JSON object"));
    // A missing or null "alg" is taken as Ed25519; a present one must be that name in any letter
    // case.
    if (auto alg = j->find("alg"); alg != j->end() && !alg->is_null()) {
        if (!alg->is_string() || fromStd(alg->get<std::string>()).compare(QLatin1String("ed25519"), Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("unsupported signature algorithm"));
    }
    auto payload = j->find("payload");
    auto sig = j->find("sig");
    if (payload == j->end() || !payload->is_string() || sig == j->end() || !sig->is_string())
        return fail(QStringLiteral("envelope missing payload/sig"));
    // The payload is kept as the exact decoded bytes because the signature is checked over them.
    // Parsing and writing the JSON again could change spacing or key order and make verification
    // fail.
    auto payloadBytes = crypto::base64Decode(QByteArray::fromStdString(payload->get<std::string>()));
    auto sigBytes = crypto::base64Decode(QByteArray::fromStdString(sig->get<std::string>()));
    if (!payloadBytes || !sigBytes)
        return fail(QStringLiteral("invalid Base64 in envelope"));
    return SignedEnvelope{*payloadBytes, *sigBytes};
}

EndpointVerifier::EndpointVerifier(QString publicKeyBase64)
    : m_key(publicKeyBase64.trimmed())
{
}

bool EndpointVerifier::isConfigured() const
{
    return !m_key.isEmpty() && m_key != QLatin1String(kPlaceholderKey);
}

bool EndpointVerifier::verify(const SignedEnvelope &envelope) const
{
    if (!isConfigured())
        return false;
    // The key is decoded on each call, so a malformed one shows up as a false result here, not as
    // an error at construction.
    const auto key = crypto::base64Decode(m_key.toLatin1());
    if (!key || key->size() != 32)
        return false;
    return crypto::ed25519Verify(*key, envelope.payload, envelope.sig);
}

EndpointPins &EndpointPins::shared()
{
    // Created on first use and kept for the life of the process, so callers may hold the
    // reference.
    static EndpointPins pins;
    return pins;
}

std::optional<QString> EndpointPins::ipFor(const QString &host) const
{
    auto it = m_pins.constFind(host);
    if (it == m_pins.constEnd())
        return std::nullopt;
    return *it;
}

void EndpointPins::setOne(const QString &host, const QString &ip) { m_pins.insert(host, ip); }
void EndpointPins::removeOne(const QString &host) { m_pins.remove(host); }
void EndpointPins::replaceAll(const QHash<QString, QString> &pins) { m_pins = pins; }

} // namespace zelvo
