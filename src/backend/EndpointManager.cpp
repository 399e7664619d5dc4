/*
 * Chooses which backend origin the app talks to and moves to another when it stops answering.
 * Startup builds a pool from built-in seeds and the cached document, applies a current origin at
 * once, then probes and refreshes in the background. Later, callers report failures and successes,
 * which move the current origin, the host pins and the remembered last good origin. A manually set
 * origin switches all of this off. The coroutines can outlive the manager, so a QPointer is tested
 * after a wait before members are touched again.
 */
#include "backend/EndpointManager.h"

#include "storage/AppStorage.h"
#include "util/Log.h"

#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <exception>

namespace zelvo {

// The clients are built from m_settings, not from the moved-from parameter, so m_settings must be
// declared before them in the class.
EndpointManager::EndpointManager(OnEnv onEnv, ReadManualOrigin readManualOrigin, AppStorage *storage,
                                 BackendSettings settings, QObject *parent)
    : QObject(parent)
    , m_onEnv(std::move(onEnv))
    , m_readManualOrigin(std::move(readManualOrigin))
    , m_storage(storage)
    , m_settings(std::move(settings))
    , m_bootstrap(m_settings)
    , m_doh(m_settings)
    , m_healthClient(HttpClient::Options{m_settings.timeouts.health, m_settings.timeouts.health,
                                         {{"User-Agent", "Zelvonet/1.0"}}, &m_settings.pinTable(),
                                         m_settings.caCertificates})
{
}

EndpointManager::~EndpointManager() = default;

QList<Endpoint> EndpointManager::seeds() const
{
    Endpoint front;
    // The front seed outranks the direct one, 100 to 50, so with no document and no last good
    // origin it is the first choice.
    front.origin = normalizeOrigin(m_settings.seedFrontOrigin);
    front.priority = 100;
    front.type = EndpointType::cfFront;
    if (!m_settings.seedFrontIp.isEmpty())
        front.ip = m_settings.seedFrontIp;
    Endpoint direct;
    direct.origin = normalizeOrigin(m_settings.defaultBackendOrigin);
    direct.priority = 50;
    direct.type = EndpointType::direct;
    return {front, direct};
}

namespace {
QCoro::Task<std::optional<QString>> readSettingsOrigin(AppStorage *storage)
{
    const auto record = co_await storage->readJson(QString::fromLatin1(StorageKeys::settings));
    if (!record)
        co_return std::nullopt;
    auto it = record->find("backendOrigin");
    if (it == record->end() || !it->is_string())
        co_return std::nullopt;
    co_return fromStd(it->get<std::string>());
}
} // namespace

EndpointManager::ReadManualOrigin EndpointManager::settingsOriginReader(AppStorage *storage)
{
    // The coroutine takes the pointer by value: nothing lives in the lambda across a wait.
    return [storage] { return readSettingsOrigin(storage); };
}

void EndpointManager::apply(const Endpoint &endpoint)
{
    if (m_onEnv)
        m_onEnv(AppEnv::forOrigin(endpoint.origin));
}

void EndpointManager::setPool(const QList<Endpoint> &list)
{
    m_pool = list;
    QHash<QString, QString> pins;
    for (const Endpoint &e : m_pool)
        if (e.ip && !e.ip->isEmpty())
            pins.insert(e.host(), *e.ip);
    // The whole table is replaced, so addresses pinned while probing or failing over are lost on
    // each pool change and only those listed in the pool remain.
    m_settings.pinTable().replaceAll(pins);
}

QList<Endpoint> EndpointManager::mergeWithSeed(const std::optional<EndpointDoc> &doc) const
{
    QList<Endpoint> merged; // insertion-ordered by origin
    auto put = [&merged](const Endpoint &e) {
        // A repeated origin is overwritten in place. Seeds go in first, so a document entry with a
        // seed's origin replaces its priority and address: listing the direct origin at 200 moves
        // it ahead of the front seed at 100.
        auto it = std::find_if(merged.begin(), merged.end(), [&](const Endpoint &x) { return x.origin == e.origin; });
        if (it != merged.end())
            *it = e;
        else
            merged.append(e);
    };
    for (const Endpoint &seed : seeds())
        put(seed);
    if (doc)
        for (const Endpoint &e : doc->ranked())
            put(e);
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Endpoint &a, const Endpoint &b) { return a.priority > b.priority; });
    return merged;
}

std::optional<Endpoint> EndpointManager::pickCurrent(const std::optional<QString> &lastGood) const
{
    if (m_pool.isEmpty())
        return std::nullopt;
    // The last good origin counts only while it is still in the pool; otherwise the highest
    // priority wins.
    if (lastGood)
        for (const Endpoint &e : m_pool)
            if (e.origin == *lastGood)
                return e;
    return m_pool.first();
}

QCoro::Task<std::optional<QString>> EndpointManager::safeReadManual()
{
    std::optional<QString> text;
    try {
        if (m_readManualOrigin)
            text = co_await m_readManualOrigin();
    } catch (...) {
        // A failing reader counts as no manual origin, so startup goes on with the normal pool.
        co_return std::nullopt;
    }
    if (!text)
        co_return std::nullopt;
    const QString trimmed = text->trimmed();
    // The default backend origin is not an override: treating it as one would turn off failover
    // and refresh for it.
    if (trimmed.isEmpty() || trimmed == m_settings.defaultBackendOrigin)
        co_return std::nullopt;
    QString origin = trimmed;
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    // Text made only of slashes is empty by now and must not become an origin.
    if (origin.isEmpty())
        co_return std::nullopt;
    co_return origin;
}

QCoro::Task<std::optional<EndpointDoc>> EndpointManager::loadCachedDoc()
{
    const auto text = co_await m_storage->read(QString::fromLatin1(StorageKeys::endpointsDoc));
    if (!text || text->isEmpty())
        co_return std::nullopt;
    const auto j = parseJson(*text);
    if (!j || !j->is_object())
        co_return std::nullopt;
    co_return EndpointDoc::fromJson(*j);
}

QCoro::Task<> EndpointManager::initialize()
{
    QPointer<EndpointManager> self(this);
    const auto manual = co_await safeReadManual();
    if (!self)
        co_return;
    if (manual) {
        // This flag makes refreshPool, advanceOnFailure and reportSuccess return early, so the
        // manual origin is neither replaced nor stored as last good. No probe is started either.
        m_manualOverride = true;
        Endpoint e;
        e.origin = *manual;
        e.priority = 1000;
        e.type = EndpointType::direct;
        m_current = e;
        setPool({e});
        if (m_onEnv)
            m_onEnv(AppEnv::forOrigin(*manual));
        co_return;
    }
    const auto cached = co_await loadCachedDoc();
    if (!self)
        co_return;
    // The pool must be set before pickCurrent, which chooses from it.
    setPool(mergeWithSeed(cached));
    const auto lastGood = co_await m_storage->read(QString::fromLatin1(StorageKeys::endpointLastGood));
    if (!self)
        co_return;
    m_current = pickCurrent(lastGood);
    // Applied before any probe, so the app has an origin without waiting for the network.
    if (m_current)
        apply(*m_current);
    // The task starts running when called and continues after being discarded, so initialize
    // completes without waiting for it.
    healthCheckThenRefresh(); // in the background
}

QCoro::Task<> EndpointManager::healthCheckThenRefresh()
{
    QPointer<EndpointManager> self(this);
    if (!m_current) {
        co_await pickFirstReachable();
    } else {
        const bool reached = co_await canReach(*m_current);
        if (!self)
            co_return;
        if (!reached)
            co_await pickFirstReachable();
    }
    if (!self)
        co_return;
    // The refresh runs even when nothing was reachable, since a newer document may list origins
    // that are.
    co_await refreshPool();
    if (self)
        Q_EMIT backgroundWorkFinished();
}

QCoro::Task<bool> EndpointManager::pickFirstReachable()
{
    QPointer<EndpointManager> self(this);
    // A copy is walked because setPool can replace m_pool during the waits. It is in priority
    // order, so the first origin that answers is the best reachable one. If none does, the current
    // origin stays as it was.
    const QList<Endpoint> pool = m_pool;
    for (const Endpoint &e : pool) {
        const bool reached = co_await canReach(e);
        if (!self)
            co_return false;
        if (reached) {
            m_current = e;
            apply(e);
            rememberLastGood(e.origin);
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<bool> EndpointManager::isHealthy(Endpoint endpoint)
{
    // The local copy means nothing of this object is used after the wait, so the probe may finish
    // once the manager is gone.
    const HttpClient client = m_healthClient; // shares the pool; outlives this manager if need be
    const HttpResult result = co_await client.get(QUrl(endpoint.origin + QStringLiteral("/api/status")));
    co_return result.answered();
}

// Probes the origin by several routes and leaves the pin that worked in the table for later
// connections. The order is the listed address (or no pin), then addresses from m_doh, then no
// pin. With P listed and P, A, B resolved, it tries P, A, B and finally unpinned, because P is
// already pinned when the loop meets it.
QCoro::Task<bool> EndpointManager::canReach(Endpoint endpoint)
{
    QPointer<EndpointManager> self(this);
    const QString host = endpoint.host();
    const auto pinnedIp = endpoint.pinnedIp();
    if (pinnedIp)
        pins().setOne(host, *pinnedIp);
    else
        pins().removeOne(host);
    if (co_await isHealthy(endpoint))
        co_return true;
    if (!self)
        co_return false;

    const QStringList addresses = co_await m_doh.resolveA(host);
    if (!self)
        co_return false;
    for (const QString &address : addresses) {
        if (pins().ipFor(host) == address)
            continue;
        pins().setOne(host, address);
        const bool healthy = co_await isHealthy(endpoint);
        if (!self)
            co_return false;
        if (healthy)
            co_return true;
    }

    pins().removeOne(host);
    // Without a listed address the first probe already ran unpinned, so it is not repeated.
    if (!pinnedIp)
        co_return false;
    const bool healthy = co_await isHealthy(endpoint);
    if (!self)
        co_return false;
    if (healthy)
        co_return true;
    // Every route failed, so the listed address is put back and the table matches the pool entry
    // again.
    pins().setOne(host, *pinnedIp);
    co_return false;
}

QCoro::Task<> EndpointManager::refreshPool()
{
    // One refresh runs at a time; a call made during another returns at once and emits no signal.
    if (m_refreshing || m_manualOverride)
        co_return;
    QPointer<EndpointManager> self(this);
    m_refreshing = true;
    try {
        const auto doc = co_await m_bootstrap.fetch();
        if (self && doc) {
            const auto cached = co_await loadCachedDoc();
            // Only a strictly newer document is taken: with 200 cached, a fetched 200 is ignored
            // and 201 is applied. With nothing cached, any fetched document is accepted.
            if (self && !(cached && cached->issuedAt >= doc->issuedAt)) {
                co_await m_storage->write(QString::fromLatin1(StorageKeys::endpointsDoc), dumpJson(doc->toJson()));
                if (self) {
                    setPool(mergeWithSeed(doc));
                    // The current origin is left alone if the new pool still has it, so the app is
                    // not switched without need. Otherwise a new choice is made as at startup.
                    const bool currentKept = m_current && std::any_of(m_pool.begin(), m_pool.end(), [&](const Endpoint &e) {
                                                 return e.origin == m_current->origin;
                                             });
                    if (!currentKept) {
                        const auto lastGood = co_await m_storage->read(QString::fromLatin1(StorageKeys::endpointLastGood));
                        if (self) {
                            m_current = pickCurrent(lastGood);
                            if (m_current)
                                apply(*m_current);
                        }
                    }
                    logLine(QStringLiteral("[endpoint] endpoint document applied: %1 endpoints").arg(m_pool.size()));
                }
            }
        }
    } catch (const std::exception &e) {
        // Exceptions stop here so that control reaches the reset of m_refreshing below; if the
        // flag stayed set, later refreshes would all be skipped.
        logLine(QStringLiteral("[endpoint] pool refresh failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logLine(QStringLiteral("[endpoint] pool refresh failed"));
    }
    if (!self)
        co_return;
    m_refreshing = false;
    // Emitted after failed fetches and unchanged documents too, so it signals the end of an
    // attempt, not a new pool.
    Q_EMIT refreshFinished();
}

void EndpointManager::startRefresh() { refreshPool(); }

void EndpointManager::rememberLastGood(const QString &origin)
{
    m_storage->write(QString::fromLatin1(StorageKeys::endpointLastGood), origin); // not awaited
}

// Returns the origin to use next, which may be the failed one with a new address, or nothing when
// there is no alternative.
QCoro::Task<std::optional<QString>> EndpointManager::advanceOnFailure(QString failedOrigin)
{
    if (m_manualOverride || m_pool.isEmpty())
        co_return std::nullopt;
    QPointer<EndpointManager> self(this);
    auto indexOf = [this](const QString &origin) -> qsizetype {
        for (qsizetype i = 0; i < m_pool.size(); ++i)
            if (m_pool[i].origin == origin)
                return i;
        return -1;
    };

    // A second chance through DNS-over-HTTPS, once per origin until the next success.
    qsizetype index = indexOf(failedOrigin);
    if (index >= 0 && !m_dohTriedOrigins.contains(failedOrigin)) {
        // Marked before the wait, so a second failure of the same origin arriving meanwhile moves
        // on to the next candidate.
        m_dohTriedOrigins.insert(failedOrigin);
        // Copied because a refresh may replace the pool during the lookup.
        const Endpoint entry = m_pool[index];
        const QString host = entry.host();
        const QStringList addresses = co_await m_doh.resolveA(host);
        if (!self)
            co_return std::nullopt;
        // The first address that differs from the current pin is taken without a probe: with A
        // pinned and A, B resolved, B is pinned and the same origin returned. If it fails too, the
        // mark above sends the next call to another origin.
        for (const QString &address : addresses) {
            if (pins().ipFor(host) == address)
                continue;
            pins().setOne(host, address);
            m_current = entry;
            apply(entry);
            startRefresh();
            co_return entry.origin;
        }
        index = indexOf(failedOrigin); // the pool may have changed meanwhile
        if (m_pool.isEmpty())
            co_return std::nullopt;
    }

    std::optional<Endpoint> candidate;
    // The last or an unknown origin wraps round to the first. In a pool of F and D, F leads to D
    // and D to F; with F alone there is no candidate, so only a refresh is started.
    if (index == -1 || index == m_pool.size() - 1) {
        if (m_pool.first().origin != failedOrigin)
            candidate = m_pool.first();
    } else {
        candidate = m_pool[index + 1];
    }
    if (!candidate) {
        startRefresh();
        co_return std::nullopt;
    }
    const QString host = candidate->host();
    // The candidate starts from its listed address, or none, so a pin left by an earlier attempt
    // is not reused.
    if (candidate->ip && !candidate->ip->isEmpty())
        pins().setOne(host, *candidate->ip);
    else
        pins().removeOne(host);
    // Lets the candidate have its own address lookup if it fails again.
    m_dohTriedOrigins.remove(candidate->origin);
    m_current = candidate;
    apply(*candidate);
    startRefresh();
    co_return candidate->origin;
}

void EndpointManager::reportSuccess(const QString &origin)
{
    if (m_manualOverride)
        return;
    // One success gives every origin its second chance back.
    m_dohTriedOrigins.clear();
    if (!m_current || m_current->origin != origin) {
        for (const Endpoint &e : m_pool) {
            if (e.origin == origin) {
                m_current = e;
                break;
            }
        }
    }
    // Stored even if the origin is not in the pool; pickCurrent ignores such a value later.
    rememberLastGood(origin);
}

} // namespace zelvo
