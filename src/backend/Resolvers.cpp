/*
 * Finds backend endpoints in two ways, each ending in an empty result when its sources fail. The
 * bootstrap side starts one runOne() per mirror, and these share a MirrorRace that wakes fetch()
 * at the first verified document or after the last failure. The DNS side asks its providers in
 * order and stops at the first answer from which addressesIn() gets an address.
 */
#include "backend/Resolvers.h"

#include "util/Log.h"
#include "util/JsonRead.h"

#include <QObject>
#include <QCoro/QCoroSignal>

namespace zelvo {

namespace {

QCoro::Task<std::optional<EndpointDoc>> fetchOne(HttpClient http, EndpointVerifier verifier, QUrl address)
{
    const HttpResult result = co_await http.get(address);
    if (!result.ok() || result.body.isEmpty())
        co_return std::nullopt;
    // The payload is interpreted only after its signature has been verified, so an unverified body
    // never becomes a document.
    const auto envelope = SignedEnvelope::parse(QString::fromUtf8(result.body));
    if (!envelope || !verifier.verify(*envelope))
        co_return std::nullopt;
    co_return EndpointDoc::fromPayloadBytes(envelope->payload);
}

// The shared outcome of the parallel mirror downloads.
class MirrorRace : public QObject
{
    Q_OBJECT
public:
    std::optional<EndpointDoc> doc;
    // Downloads still running; zero with no doc means that no mirror gave a usable document.
    int pending = 0;

Q_SIGNALS:
    void settled();
};

// Emits settled() when the first document is stored and when the last download ends. With three
// mirrors where the first fails and the second succeeds, pending goes 2, then 1 with a signal,
// then 0 with a second signal that finds no waiter.
QCoro::Task<> runOne(HttpClient http, EndpointVerifier verifier, QUrl address, std::shared_ptr<MirrorRace> race)
{
    auto doc = co_await fetchOne(std::move(http), std::move(verifier), std::move(address));
    --race->pending;
    // Read before doc is stored, so that only the download that fills it counts as the deciding
    // one; later documents are dropped.
    const bool decided = race->doc.has_value();
    if (doc && !decided)
        race->doc = std::move(doc);
    if ((race->doc && !decided) || race->pending == 0)
        Q_EMIT race->settled();
}

} // namespace

// The one time-out serves for both connecting and receiving. The null pin table keeps mirror
// requests off pinned addresses, and the overall time and body limits stay at the Options
// defaults.
BootstrapResolver::BootstrapResolver(const BackendSettings &settings)
    : m_http(HttpClient::Options{settings.timeouts.bootstrap, settings.timeouts.bootstrap,
                                 {{"User-Agent", "Zelvonet/1.0"}}, nullptr, settings.caCertificates})
    , m_verifier(settings.publisherKey)
    , m_sources(settings.mirrors)
{
}

QCoro::Task<std::optional<EndpointDoc>> BootstrapResolver::fetch() const
{
    if (!m_verifier.isConfigured() || m_sources.isEmpty())
        co_return std::nullopt;
    auto race = std::make_shared<MirrorRace>();
    race->pending = int(m_sources.size());
    for (const QString &source : m_sources)
        runOne(m_http, m_verifier, QUrl(source), race); // the loser runs on to its end, unheard
    // QCoro tasks start running when called, so the race may already be over here; awaiting a
    // signal that has been emitted would never resume.
    if (!race->doc && race->pending > 0)
        co_await qCoro(race.get(), &MirrorRace::settled);
    co_return race->doc;
}

DohResolver::DohResolver(const BackendSettings &settings)
    : m_http(HttpClient::Options{settings.timeouts.doh, settings.timeouts.doh,
                                 {{"accept", "application/dns-json"}}, nullptr, settings.caCertificates})
    , m_providers(settings.dohProviders)
{
}

bool DohResolver::isDottedQuad(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

QStringList DohResolver::addressesIn(const QByteArray &body)
{
    if (body.isEmpty())
        return {};
    const std::optional<OJson> read = readJsonText(body).value;
    if (!read || !read->is_object())
        return {};
    const OJson &j = *read;
    auto answer = j.find("Answer");
    if (answer == j.end() || !answer->is_array())
        return {};
    QStringList addresses;
    for (const OJson &entry : *answer) {
        if (!entry.is_object())
            continue;
        auto type = entry.find("type");
        // Type 1 is an A record. Answers often list CNAME records (type 5) beside it, whose data
        // is a name.
        if (type == entry.end() || !type->is_number() || type->get<double>() != 1.0)
            continue;
        auto data = entry.find("data");
        if (data == entry.end() || !data->is_string())
            continue;
        const QString text = fromStd(data->get<std::string>());
        if (isDottedQuad(text))
            addresses.append(text);
    }
    return addresses;
}

QCoro::Task<QStringList> DohResolver::resolveA(QString host) const
{
    // Copies: the resolver may go away while a query is in flight.
    const HttpClient http = m_http;
    const QStringList providers = m_providers;
    for (const QString &provider : providers) {
        const QUrl url(provider + QStringLiteral("?name=") + host + QStringLiteral("&type=A"));
        const HttpResult result = co_await http.get(url);
        // A failed request and a good response without A records are treated alike: the next
        // provider is asked.
        if (!result.ok())
            continue;
        const QStringList addresses = addressesIn(result.body);
        if (!addresses.isEmpty())
            co_return addresses;
    }
    co_return QStringList{};
}

} // namespace zelvo

#include "Resolvers.moc"
