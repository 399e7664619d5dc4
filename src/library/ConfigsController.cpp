#include "library/ConfigsController.h"

#include "l10n/Format.h"
#include "library/ImportedConfigs.h"
#include "library/LibraryJson.h"
#include "library/Subscriptions.h"
#include "profiles/ConfigParser.h"
#include "storage/AppStorage.h"
#include "storage/SettingsController.h"
#include "util/Log.h"

#include <QSet>
#include <QCoro/QCoroSignal>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace zelvo {

namespace {

const QString kImported = QStringLiteral("imported");
const QString kFree = QStringLiteral("free");

OJson configJson(const PingedConfig &c)
{
    OJson j = OJson::object();
    j["remark"] = toStd(c.entry.remark);
    j["uri"] = toStd(c.entry.uri);
    j["ping"] = c.ping ? OJson(*c.ping) : OJson();
    return j;
}

template<typename T>
OJson optionalJson(const std::optional<T> &v)
{
    if (!v)
        return OJson();
    if constexpr (std::is_same_v<T, QString>)
        return OJson(toStd(*v));
    else
        return OJson(*v);
}

// Readers that tell an unexpected type (ok = false) from a missing value.
std::optional<QString> readText(const OJson &v, bool &ok)
{
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string()) {
        ok = false;
        return std::nullopt;
    }
    return fromStd(v.get<std::string>());
}

std::optional<double> readReal(const OJson &v, bool &ok)
{
    if (v.is_null())
        return std::nullopt;
    if (!v.is_number()) {
        ok = false;
        return std::nullopt;
    }
    return v.get<double>();
}

std::optional<ConfigList> readConfigs(const OJson &list, bool &ok)
{
    ConfigList out;
    if (list.is_null())
        return out;
    if (!list.is_array()) {
        ok = false;
        return std::nullopt;
    }
    for (const OJson &item : list) {
        if (!item.is_object())
            continue;
        PingedConfig c;
        c.entry.remark = readText(jsonMember(item, "remark"), ok).value_or(QString());
        c.entry.uri = readText(jsonMember(item, "uri"), ok).value_or(QString());
        c.ping = asCount(jsonMember(item, "ping"), ok);
        if (!ok)
            return std::nullopt;
        out.append(std::move(c));
    }
    return out;
}

ConfigList withPinging(ConfigList list, bool pinging)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).pinging != pinging)
            list[i].pinging = pinging; // blocks already right are not copied
    }
    return list;
}

bool anyLatency(const QList<ConfigGroup> &groups, const ConfigList &imported)
{
    for (const ConfigGroup &g : groups) {
        for (const PingedConfig &c : g.configs) {
            if (c.ping)
                return true;
        }
    }
    return std::any_of(imported.begin(), imported.end(), [](const PingedConfig &c) { return c.ping.has_value(); });
}

} // namespace

std::optional<qint64> estimatedMs(const PingedConfig &config) { return estimatedPingMs(config.entry.uri, config.ping); }

std::optional<qint64> pingSortKey(const PingedConfig &config)
{
    if (!config.ping)
        return std::nullopt;
    const auto estimate = estimatedMs(config);
    return estimate ? estimate : config.ping;
}

bool ConfigsState::isEmpty() const
{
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

ConfigsController::ConfigsController(AppStorage *storage, SettingsController *settings,
                                     SubscriptionsController *subscriptions, ImportedConfigsController *imported,
                                     ConfigPinger *pinger, Options options, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_settings(settings)
    , m_subscriptions(subscriptions)
    , m_imported(imported)
    , m_pinger(pinger)
    , m_options(std::move(options))
{
    if (m_options.start)
        init();
}

ConfigsController::~ConfigsController() { *m_alive = false; }

QDateTime ConfigsController::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

void ConfigsController::publish(ConfigsState next, const ConfigsChange &change)
{
    m_state = std::move(next);
    if (!change.isConfig())
        ++m_listsGeneration;
    Q_EMIT changed(change);
    Q_EMIT stateChanged();
}

QCoro::Task<> ConfigsController::persistCache()
{
    if (m_storage)
        co_await m_storage->writeJson(QString::fromLatin1(StorageKeys::connectConfigs), cacheJson(m_state));
}

// --- start -------------------------------------------------------------------------------------

QCoro::Task<> ConfigsController::init()
{
    const auto alive = m_alive;
    co_await runStart();
    if (!*alive)
        co_return;
    m_started = true;
    Q_EMIT startFinished();
}

QCoro::Task<> ConfigsController::started()
{
    if (!m_started)
        co_await qCoro(this, &ConfigsController::startFinished);
}

QCoro::Task<> ConfigsController::runStart()
{
    const auto alive = m_alive;
    co_await restoreCached();
    if (!*alive)
        co_return;
    co_await autoRefreshOnOpen();
}

QCoro::Task<> ConfigsController::restoreCached()
{
    const auto alive = m_alive;
    if (m_storage) {
        const auto record = co_await m_storage->readJson(QString::fromLatin1(StorageKeys::groupOrder));
        if (!*alive)
            co_return;
        QStringList order;
        if (record) {
            const OJson &list = jsonMember(*record, "order");
            if (list.is_array()) {
                for (const OJson &id : list)
                    order.append(asString(id));
            }
        }
        m_order = order;
    }
    ConfigsState cached = co_await loadCache();
    if (!*alive)
        co_return;
    if (!cached.groups.isEmpty() || !cached.importedConfigs.isEmpty()) {
        // A refresh that began meanwhile owns the state.
        if (!m_state.refreshing)
            publish(std::move(cached), ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported |
                                                         ConfigsChange::free | ConfigsChange::flags));
    }
    m_cacheShown = true;
}

OJson ConfigsController::cacheJson(const ConfigsState &state)
{
    OJson groups = OJson::array();
    for (const ConfigGroup &g : state.groups) {
        OJson j = OJson::object();
        j["id"] = toStd(g.id);
        j["name"] = toStd(g.name);
        j["subtitle"] = optionalJson(g.subtitle);
        j["usedFraction"] = optionalJson(g.usedFraction);
        j["remainingLabel"] = optionalJson(g.remainingLabel);
        j["kind"] = toStd(groupKindName(g.kind));
        OJson configs = OJson::array();
        for (const PingedConfig &c : g.configs)
            configs.push_back(configJson(c));
        j["configs"] = std::move(configs);
        groups.push_back(std::move(j));
    }
    OJson imported = OJson::array();
    for (const PingedConfig &c : state.importedConfigs)
        imported.push_back(configJson(c));
    OJson record = OJson::object();
    record["groups"] = std::move(groups);
    record["imported"] = std::move(imported);
    return record;
}

std::optional<ConfigsState> ConfigsController::readCache(const OJson &record)
{
    if (!record.is_object())
        return std::nullopt;
    bool ok = true;
    ConfigsState state;
    const OJson &groups = jsonMember(record, "groups");
    if (!groups.is_null() && !groups.is_array())
        return std::nullopt;
    if (groups.is_array()) {
        for (const OJson &item : groups) {
            if (!item.is_object())
                continue;
            ConfigGroup g;
            g.id = readText(jsonMember(item, "id"), ok).value_or(QString());
            g.name = readText(jsonMember(item, "name"), ok).value_or(QString());
            g.subtitle = readText(jsonMember(item, "subtitle"), ok);
            g.usedFraction = readReal(jsonMember(item, "usedFraction"), ok);
            g.remainingLabel = readText(jsonMember(item, "remainingLabel"), ok);
            g.kind = groupKindFromName(readText(jsonMember(item, "kind"), ok).value_or(QString()))
                         .value_or(GroupKind::customSub);
            auto configs = readConfigs(jsonMember(item, "configs"), ok);
            if (!ok || !configs)
                return std::nullopt;
            g.configs = std::move(*configs);
            state.groups.append(std::move(g));
        }
    }
    auto imported = readConfigs(jsonMember(record, "imported"), ok);
    if (!ok || !imported)
        return std::nullopt;
    state.importedConfigs = std::move(*imported);
    return state;
}

QCoro::Task<ConfigsState> ConfigsController::loadCache()
{
    if (!m_storage)
        co_return ConfigsState{};
    const auto record = co_await m_storage->readJson(QString::fromLatin1(StorageKeys::connectConfigs));
    if (!record)
        co_return ConfigsState{};
    auto read = readCache(*record);
    if (!read) {
        // Not written by this controller: start empty; the next save replaces it.
        logLine(QStringLiteral("[configs] cache unreadable, starting without it"));
        co_return ConfigsState{};
    }
    ConfigsState state = std::move(*read);
    const bool hasImportedGroups = std::any_of(state.groups.begin(), state.groups.end(), [](const ConfigGroup &g) {
        return g.kind == GroupKind::imported;
    });
    if (hasImportedGroups && state.importedConfigs.isEmpty()) {
        QList<ConfigGroup> kept;
        for (const ConfigGroup &g : std::as_const(state.groups)) {
            if (g.kind == GroupKind::imported)
                state.importedConfigs.append(g.configs);
            else
                kept.append(g);
        }
        state.groups = std::move(kept);
    }
    state.groups = applyGroupOrder(std::move(state.groups));
    co_return state;
}

QCoro::Task<> ConfigsController::autoRefreshOnOpen()
{
    const auto alive = m_alive;
    if (m_settings)
        co_await m_settings->loaded();
    if (!*alive)
        co_return;
    const QDateTime t = now();
    if (m_lastAutoRefresh && m_lastAutoRefresh->msecsTo(t) < 15000)
        co_return;
    m_lastAutoRefresh = t;
    const bool autoUpdate = m_settings && m_settings->state().autoUpdateSubs;
    const bool autoPing = m_settings && m_settings->state().autoPing;
    if (autoUpdate || autoPing || m_state.isEmpty()) {
        co_await refresh(false);
        if (!*alive)
            co_return;
    }
    co_await refreshFree();
}

QCoro::Task<> ConfigsController::autoRefreshOnResume(std::chrono::milliseconds pausedFor)
{
    if (pausedFor >= std::chrono::seconds(300))
        co_await autoRefreshOnOpen();
}

// --- building groups ---------------------------------------------------------------------------

std::optional<QString> ConfigsController::daysLabel(std::optional<qint64> expiry) const
{
    if (!expiry)
        return std::nullopt;
    // In checked arithmetic: a stored expiry may be anything up to the 64-bit limit.
    qint64 millis = 0, left = 0;
    if (qMulOverflow(*expiry, qint64(1000), &millis) || qSubOverflow(millis, now().toMSecsSinceEpoch(), &left))
        left = *expiry < 0 ? -1 : std::numeric_limits<qint64>::max();
    // An expiry already passed has no days left, also within its last day.
    if (left < 0)
        return std::nullopt;
    const qint64 days = left / 86400000LL;
    const Strings s = m_options.strings ? m_options.strings() : Strings();
    return fmt(s.t(QStringLiteral("daysLeft")), {fa(QString::number(days), s.locale())});
}

void ConfigsController::applyLabels(ConfigGroup &g, const Subscription &subscription) const
{
    const Strings s = m_options.strings ? m_options.strings() : Strings();
    g.name = subscription.name.isEmpty() ? s.t(QStringLiteral("subscriptionDefault")) : subscription.name;
    g.usedFraction.reset();
    g.remainingLabel.reset();
    if (subscription.totalBytes && *subscription.totalBytes > 0 && subscription.usedBytes) {
        const qint64 total = *subscription.totalBytes;
        const qint64 used = std::clamp<qint64>(*subscription.usedBytes, 0, total);
        g.usedFraction = std::clamp(double(used) / double(total), 0.0, 1.0);
        g.remainingLabel = formatBytes(total - used, s.locale());
        std::optional<qint64> expiry;
        if (subscription.expireEpoch && *subscription.expireEpoch >= 1)
            expiry = subscription.expireEpoch;
        g.subtitle = daysLabel(expiry);
    } else {
        g.subtitle = fmt(s.t(QStringLiteral("configCount")), {fa(QString::number(subscription.configUris.size()), s.locale())});
    }
}

ConfigGroup ConfigsController::customSubGroup(const Subscription &subscription) const
{
    ConfigGroup g;
    g.id = QStringLiteral("sub_") + subscription.id;
    g.kind = GroupKind::customSub;
    for (const QString &text : subscription.configUris)
        g.configs.append(PingedConfig{ConfigEntry(ConfigEntry::remarkFromUri(text), text), std::nullopt, false});
    applyLabels(g, subscription);
    return g;
}

void ConfigsController::relabel()
{
    if (!m_subscriptions || m_state.groups.isEmpty())
        return;
    QHash<QString, const Subscription *> byGroupId;
    for (const Subscription &s : m_subscriptions->state())
        byGroupId.insert(QStringLiteral("sub_") + s.id, &s);
    ConfigsState next = m_state;
    for (ConfigGroup &g : next.groups) {
        const Subscription *s = g.kind == GroupKind::customSub ? byGroupId.value(g.id) : nullptr;
        if (s)
            applyLabels(g, *s);
    }
    publish(std::move(next), ConfigsChange::of(ConfigsChange::groups));
}

QCoro::Task<ConfigsController::Gathered> ConfigsController::gather(bool refetch)
{
    const auto alive = m_alive;
    Gathered out;
    // What other processes sharing the data directory added or changed is taken up first.
    if (m_subscriptions) {
        co_await m_subscriptions->ready();
        if (!*alive || !m_subscriptions)
            co_return out;
        co_await m_subscriptions->reload();
        if (!*alive)
            co_return out;
    }
    if (m_imported) {
        co_await m_imported->ready();
        if (!*alive || !m_imported)
            co_return out;
        co_await m_imported->reload();
        if (!*alive)
            co_return out;
    }
    if (m_subscriptions) {
        if (refetch) {
            QStringList ids;
            for (const Subscription &s : m_subscriptions->state())
                ids.append(s.id);
            for (const QString &id : std::as_const(ids)) {
                co_await m_subscriptions->refresh(id); // a failed fetch keeps the stored configs
                if (!*alive || !m_subscriptions)
                    co_return out;
            }
        } else {
            co_await m_subscriptions->ready();
        }
        for (const Subscription &s : m_subscriptions->state()) {
            if (!s.configUris.isEmpty())
                out.groups.append(customSubGroup(s));
        }
    }
    if (m_imported) {
        co_await m_imported->ready();
        if (!*alive || !m_imported)
            co_return out;
        for (const CustomConfig &c : m_imported->state())
            out.imported.append(PingedConfig{ConfigEntry(c.remark, c.uri), std::nullopt, false});
    }
    co_return out;
}

ConfigsController::LatencyIndex::LatencyIndex(const QList<ConfigGroup> &groups, const ConfigList &imported)
    : m_groups(groups)
    , m_imported(imported)
{
    forEach([this](const PingedConfig &c) { m_byUri.insert(c.entry.uri, c.ping); });
}

template<typename Visit>
void ConfigsController::LatencyIndex::forEach(Visit visit) const
{
    for (const ConfigGroup &g : m_groups) {
        for (const PingedConfig &c : g.configs)
            visit(c);
    }
    for (const PingedConfig &c : m_imported)
        visit(c);
}

std::optional<qint64> ConfigsController::LatencyIndex::carried(const QString &uri)
{
    const auto exact = m_byUri.constFind(uri);
    if (exact != m_byUri.constEnd())
        return *exact;
    if (!m_keysBuilt) {
        forEach([this](const PingedConfig &c) {
            const QString key = connKey(c.entry.uri);
            // A measured latency is not replaced by a failed one under the same key.
            if (!c.ping && m_byKey.contains(key))
                return;
            m_byKey.insert(key, c.ping);
        });
        m_keysBuilt = true;
    }
    return m_byKey.value(connKey(uri), std::nullopt);
}

ConfigList ConfigsController::withCarried(const ConfigList &configs, LatencyIndex &index,
                                          const std::function<bool(const PingedConfig &)> &pinging)
{
    ConfigList out;
    for (const PingedConfig &c : configs) {
        PingedConfig next{c.entry, index.carried(c.entry.uri), false};
        next.pinging = pinging(next);
        out.append(std::move(next));
    }
    return out;
}

QList<ConfigGroup> ConfigsController::applyGroupOrder(QList<ConfigGroup> groups) const
{
    if (m_order.isEmpty())
        return groups;
    QList<ConfigGroup> ordered;
    ordered.reserve(groups.size());
    QList<bool> taken(groups.size(), false);
    for (const QString &id : m_order) {
        for (qsizetype i = 0; i < groups.size(); ++i) {
            if (!taken[i] && groups[i].id == id) {
                ordered.append(groups[i]);
                taken[i] = true;
                break;
            }
        }
    }
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (!taken[i])
            ordered.append(groups[i]);
    }
    return ordered;
}

ConfigList ConfigsController::sortedByLatency(const ConfigList &configs)
{
    // The sort key is computed once per config, not once per comparison.
    QList<std::pair<qint64, qsizetype>> keys;
    keys.reserve(configs.size());
    for (qsizetype i = 0; i < configs.size(); ++i) {
        const auto key = pingSortKey(configs[i]);
        keys.append({key ? *key : std::numeric_limits<qint64>::max(), i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    ConfigList out;
    for (const auto &k : keys)
        out.append(configs[k.second]);
    return out;
}

// --- refresh -----------------------------------------------------------------------------------

QCoro::Task<> ConfigsController::refresh(bool force)
{
    if (m_state.refreshing)
        co_return;
    const auto alive = m_alive;
    m_cancelRequested = false;
    const bool updateSubs = force || (m_settings && m_settings->state().autoUpdateSubs);
    const bool autoPing = force || (m_settings && m_settings->state().autoPing);

    const QList<ConfigGroup> oldGroups = m_state.groups;
    const ConfigList oldImported = m_state.importedConfigs;
    {
        ConfigsState next = m_state;
        next.refreshing = true;
        publish(std::move(next), ConfigsChange::of(ConfigsChange::flags));
    }

    auto restoreOld = [&] {
        ConfigsState next = m_state;
        next.groups = oldGroups;
        next.importedConfigs = oldImported;
        next.refreshing = false;
        publish(std::move(next), ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported | ConfigsChange::flags));
    };

    QList<ConfigGroup> groups = oldGroups;
    ConfigList imported = oldImported;
    if (updateSubs || (oldGroups.isEmpty() && oldImported.isEmpty())) {
        Gathered gathered = co_await gather(true);
        if (!*alive)
            co_return;
        if (gathered.groups.isEmpty() && gathered.imported.isEmpty()) {
            restoreOld();
            co_return;
        }
        groups = std::move(gathered.groups);
        imported = std::move(gathered.imported);
    }

    LatencyIndex index(oldGroups, oldImported);
    const auto pingingFlag = [autoPing](const PingedConfig &) { return autoPing; };
    for (ConfigGroup &g : groups)
        g.configs = withCarried(g.configs, index, pingingFlag);
    imported = withCarried(imported, index, pingingFlag);
    {
        ConfigsState next = m_state;
        next.groups = applyGroupOrder(std::move(groups));
        next.importedConfigs = std::move(imported);
        next.refreshing = autoPing;
        publish(std::move(next), ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported | ConfigsChange::flags));
    }

    if (autoPing) {
        bool threw = false;
        try {
            co_await pingProgressive();
        } catch (const std::exception &) {
            threw = true;
        }
        if (!*alive)
            co_return;
        if (threw) {
            // The batch failed part-way: keep what was measured, never stay refreshing.
            logLine(QStringLiteral("[configs] ping batch failed"));
            ConfigsState next = m_state;
            next.refreshing = false;
            publish(std::move(next), ConfigsChange::of(ConfigsChange::flags));
            co_return;
        }
        if (m_cancelRequested) {
            ConfigsState next = m_state;
            for (ConfigGroup &g : next.groups)
                g.configs = withPinging(g.configs, false);
            next.importedConfigs = withPinging(next.importedConfigs, false);
            next.refreshing = false;
            publish(std::move(next), ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported | ConfigsChange::flags));
            co_return;
        }
        if (m_state.reachableCount() == 0 && anyLatency(oldGroups, oldImported)) {
            restoreOld();
            co_return;
        }
    }

    ConfigsState next = m_state;
    for (ConfigGroup &g : next.groups)
        g.configs = sortedByLatency(g.configs);
    next.groups = applyGroupOrder(std::move(next.groups));
    next.refreshing = false;
    publish(std::move(next), ConfigsChange::of(ConfigsChange::groups | ConfigsChange::flags));
    co_await persistCache();
}

QCoro::Task<> ConfigsController::pingProgressive()
{
    // Each measurement belongs to a config, not to a position: the lists may be rebuilt,
    // reordered or shortened while the batch runs.
    struct Target {
        QString list; // group id or "imported"
        QString uri;
        qsizetype hint; // the index when the batch started
    };
    auto targets = std::make_shared<QList<Target>>();
    QStringList texts;
    auto add = [&](const QString &list, const ConfigList &configs) {
        for (qsizetype i = 0; i < configs.size(); ++i) {
            if (ConfigParser::isInfoUri(configs[i].entry.uri))
                continue;
            targets->append({list, configs[i].entry.uri, i});
            texts.append(configs[i].entry.uri);
        }
    };
    for (const ConfigGroup &g : std::as_const(m_state.groups))
        add(g.id, g.configs);
    add(kImported, m_state.importedConfigs);

    const auto alive = m_alive;
    auto clearAllPinging = [this, alive] {
        if (!*alive)
            return;
        ConfigsState next = std::move(m_state);
        for (ConfigGroup &g : next.groups)
            g.configs = withPinging(std::move(g.configs), false);
        next.importedConfigs = withPinging(std::move(next.importedConfigs), false);
        next.freeConfigs = withPinging(std::move(next.freeConfigs), false);
        publish(std::move(next), ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported | ConfigsChange::free));
    };

    if (!texts.isEmpty() && m_pinger) {
        auto onResult = [this, alive, targets](int i, std::optional<int> ms) {
            if (!*alive || i < 0 || i >= targets->size())
                return;
            const Target &t = targets->at(i);
            applyResult(t.list, t.uri, t.hint, ms ? std::optional<qint64>(*ms) : std::nullopt);
        };
        auto shouldCancel = [this, alive] { return !*alive || m_cancelRequested; };
        try {
            co_await m_pinger->pingBatch(texts, onResult, shouldCancel);
        } catch (...) {
            clearAllPinging();
            throw;
        }
    }
    clearAllPinging();
}

int ConfigsController::findConfig(const QString &listId, const ConfigList &list, const QString &uri, qsizetype hint)
{
    if (hint >= 0 && hint < list.size() && list[hint].entry.uri == uri)
        return int(hint);
    if (m_lookup.generation != m_listsGeneration || m_lookup.listId != listId || m_lookup.byUri.isEmpty()) {
        m_lookup = Lookup{m_listsGeneration, listId, {}, {}, false};
        m_lookup.byUri.reserve(list.size());
        for (qsizetype i = list.size() - 1; i >= 0; --i) // backwards: the first occurrence wins
            m_lookup.byUri.insert(list[i].entry.uri, int(i));
    }
    if (const auto exact = m_lookup.byUri.constFind(uri); exact != m_lookup.byUri.constEnd())
        return *exact;
    if (!m_lookup.keysBuilt) {
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            m_lookup.byKey.insert(connKey(list[i].entry.uri), int(i));
        m_lookup.keysBuilt = true;
    }
    return m_lookup.byKey.value(connKey(uri), -1);
}

void ConfigsController::applyResult(const QString &listId, const QString &uri, qsizetype hint,
                                    std::optional<qint64> ms)
{
    const ConfigList *current = listFor(m_state, listId);
    const int at = current ? findConfig(listId, *current, uri, hint) : -1;
    if (at < 0)
        return; // the config is gone: its measurement belongs to nobody
    // Taken out of the state so that only lists somebody else still holds are copied.
    ConfigsState next = std::move(m_state);
    ConfigList &list = *listFor(next, listId);
    PingedConfig &c = list[at];
    c = PingedConfig{c.entry, ms, false};
    publish(std::move(next), ConfigsChange::ofConfig(listId, at));
}

bool ConfigsController::cancelRefresh()
{
    m_cancelRequested = true;
    return true;
}

// --- partial updates ---------------------------------------------------------------------------

QCoro::Task<> ConfigsController::softRefresh(bool refetch)
{
    const auto alive = m_alive;
    LatencyIndex index(m_state.groups, m_state.importedConfigs);
    Gathered gathered = co_await gather(refetch);
    if (!*alive)
        co_return;
    const auto notPinging = [](const PingedConfig &) { return false; };
    for (ConfigGroup &g : gathered.groups)
        g.configs = withCarried(g.configs, index, notPinging);
    ConfigsState next = m_state;
    next.groups = applyGroupOrder(std::move(gathered.groups));
    next.importedConfigs = withCarried(gathered.imported, index, notPinging);
    publish(std::move(next), ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported));
    co_await persistCache();
}

QCoro::Task<> ConfigsController::refreshGroup(QString groupId)
{
    const auto alive = m_alive;
    QString id = groupId;
    if (id.startsWith(QLatin1String("sub_")))
        id = id.mid(4);
    if (m_subscriptions)
        co_await m_subscriptions->refresh(id); // errors ignored: the stored configs stay
    if (!*alive)
        co_return;
    co_await softRefresh(false);
    if (!*alive)
        co_return;
    co_await pingGroup(groupId);
}

QCoro::Task<> ConfigsController::pingGroup(QString groupId)
{
    const auto alive = m_alive;
    QStringList texts;
    auto hints = std::make_shared<QList<qsizetype>>();
    {
        ConfigsState next = m_state;
        ConfigList *configs = listFor(next, groupId);
        if (!configs || configs->isEmpty() || groupId == kImported || groupId == kFree)
            co_return;
        for (qsizetype i = 0; i < configs->size(); ++i) {
            if (ConfigParser::isInfoUri(configs->at(i).entry.uri))
                continue;
            (*configs)[i].pinging = true;
            hints->append(i);
            texts.append(configs->at(i).entry.uri);
        }
        publish(std::move(next), ConfigsChange::of(ConfigsChange::groups));
    }

    if (!texts.isEmpty() && m_pinger) {
        auto onResult = [this, alive, groupId, hints, texts](int i, std::optional<int> ms) {
            if (!*alive || i < 0 || i >= hints->size())
                return;
            applyResult(groupId, texts.at(i), hints->at(i), ms ? std::optional<qint64>(*ms) : std::nullopt);
        };
        try {
            // Named rather than built inside the awaited call: the compiler mishandles the
            // lifetime of such temporaries in a co_await expression.
            const ConfigPinger::ShouldCancel stopped = [alive] { return !*alive; };
            co_await m_pinger->pingBatch(texts, onResult, stopped);
        } catch (const std::exception &) {
            // A failed batch leaves what was measured.
        }
    }
    if (!*alive)
        co_return;
    ConfigsState next = m_state;
    ConfigList *configs = listFor(next, groupId);
    if (!configs)
        co_return; // the group went away meanwhile
    *configs = sortedByLatency(withPinging(*configs, false));
    next.groups = applyGroupOrder(std::move(next.groups));
    publish(std::move(next), ConfigsChange::of(ConfigsChange::groups));
    co_await persistCache();
}

QCoro::Task<> ConfigsController::pingNewSubs(QStringList subscriptionIds)
{
    if (subscriptionIds.isEmpty())
        co_return;
    const auto alive = m_alive;
    QStringList groupIds;
    for (const QString &id : std::as_const(subscriptionIds))
        groupIds.append(QStringLiteral("sub_") + id);
    LatencyIndex index(m_state.groups, m_state.importedConfigs);
    Gathered gathered = co_await gather(false);
    if (!*alive)
        co_return;
    for (ConfigGroup &g : gathered.groups) {
        const bool isNew = groupIds.contains(g.id);
        g.configs = withCarried(g.configs, index, [isNew](const PingedConfig &c) {
            return isNew && !ConfigParser::isInfoUri(c.entry.uri);
        });
    }
    ConfigsState next = m_state;
    next.groups = applyGroupOrder(std::move(gathered.groups));
    next.importedConfigs = withCarried(gathered.imported, index, [](const PingedConfig &) { return false; });
    publish(std::move(next), ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported));
    co_await persistCache();
    for (const QString &id : std::as_const(groupIds)) {
        if (!*alive)
            co_return;
        co_await pingGroup(id);
    }
}

ConfigList *ConfigsController::listFor(ConfigsState &state, const QString &groupId) const
{
    if (groupId == kImported)
        return &state.importedConfigs;
    if (groupId == kFree)
        return &state.freeConfigs;
    for (ConfigGroup &g : state.groups) {
        if (g.id == groupId)
            return &g.configs;
    }
    return nullptr;
}

int ConfigsController::indexOfConfig(const ConfigList &list, const QString &uri)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].entry.uri == uri)
            return int(i);
    }
    const QString key = connKey(uri);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (connKey(list[i].entry.uri) == key)
            return int(i);
    }
    return -1;
}

QCoro::Task<std::optional<QString>> ConfigsController::pingOne(QString groupId, QString uri)
{
    if (ConfigParser::isInfoUri(uri))
        co_return std::nullopt;
    const auto alive = m_alive;
    {
        ConfigsState next = m_state;
        ConfigList *list = listFor(next, groupId);
        const int at = list ? indexOfConfig(*list, uri) : -1;
        if (at < 0)
            co_return std::nullopt;
        (*list)[at].pinging = true;
        publish(std::move(next), ConfigsChange::ofConfig(groupId, at));
    }

    ConfigPinger::Result result;
    if (m_pinger) {
        try {
            result = co_await m_pinger->pingOne(uri);
        } catch (const std::exception &e) {
            result = ConfigPinger::Result{std::nullopt, QString::fromUtf8(e.what())};
        }
    } else {
        result.error = QStringLiteral("no latency tester");
    }
    if (!*alive)
        co_return std::nullopt;

    ConfigsState next = m_state;
    ConfigList *list = listFor(next, groupId);
    const int at = list ? indexOfConfig(*list, uri) : -1;
    if (at >= 0) {
        PingedConfig &c = (*list)[at];
        c = PingedConfig{c.entry, result.delay ? std::optional<qint64>(*result.delay) : std::nullopt, false};
        publish(std::move(next), ConfigsChange::ofConfig(groupId, at));
        co_await persistCache();
    }
    if (result.delay)
        co_return std::nullopt;
    co_return result.error.value_or(QString());
}

QCoro::Task<> ConfigsController::reorderGroupsByIds(QStringList ids)
{
    const QStringList previous = m_order;
    m_order = ids;
    QList<ConfigGroup> ordered = applyGroupOrder(m_state.groups);
    m_order.clear();
    for (const ConfigGroup &g : std::as_const(ordered))
        m_order.append(g.id);
    ConfigsState next = m_state;
    next.groups = std::move(ordered);
    publish(std::move(next), ConfigsChange::of(ConfigsChange::groups));
    if (m_storage) {
        OJson list = OJson::array();
        for (const QString &id : std::as_const(m_order))
            list.push_back(toStd(id));
        OJson record = OJson::object();
        record["order"] = std::move(list);
        co_await m_storage->writeJson(QString::fromLatin1(StorageKeys::groupOrder), std::move(record));
    }
    co_await persistCache();
}

QCoro::Task<> ConfigsController::applyLocalOrder()
{
    if (!m_imported)
        co_return;
    QHash<QString, qsizetype> rank;
    const QList<CustomConfig> &list = m_imported->state();
    for (qsizetype i = 0; i < list.size(); ++i)
        rank.insert(list[i].uri, i); // later duplicates never occur: texts are unique
    QList<std::pair<qsizetype, qsizetype>> keys;
    const ConfigList &current = m_state.importedConfigs;
    for (qsizetype i = 0; i < current.size(); ++i)
        keys.append({rank.value(current[i].entry.uri, std::numeric_limits<qsizetype>::max()), i});
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    ConfigList ordered;
    for (const auto &k : keys)
        ordered.append(current[k.second]);
    ConfigsState next = m_state;
    next.importedConfigs = std::move(ordered);
    publish(std::move(next), ConfigsChange::of(ConfigsChange::imported));
    co_await persistCache();
}

QCoro::Task<> ConfigsController::refreshFree(bool) { co_return; }

QCoro::Task<> ConfigsController::pingFreeAll() { co_return; }

QCoro::Task<bool> configsRestored(SubscriptionsController *subscriptions, ImportedConfigsController *imported)
{
    co_await subscriptions->ready();
    co_await imported->ready();
    co_return true;
}

} // namespace zelvo
