/*
 * Runs the flows behind the config lists as coroutines that share one state, m_state. A flow
 * usually copies that state, changes the copy and hands it to publish(), which stores it and
 * signals what changed. Lists are rebuilt by gather(), which reads the sources, and then
 * withLists(), which adds the known latencies. Measurements come back one at a time through
 * applyResult(), and persistCache() writes the outcome for the next start. Other flows may publish
 * while one is suspended, so state, list pointers and positions taken before a co_await have to be
 * looked up again after it, once a QPointer has shown that the controller still exists.
 */
#include "library/ConfigsController.h"

#include "library/GroupLabels.h"
#include "library/ImportedConfigs.h"
#include "library/TextBuffers.h"
#include "library/Subscriptions.h"
#include "storage/AppStorage.h"
#include "storage/SettingsController.h"
#include "util/Log.h"

#include <QCoro/QCoroSignal>
#include <exception>

namespace zelvo {

namespace {

const QString kImported = QStringLiteral("imported");
const QString kFree = QStringLiteral("free");

// The list with that id: "imported", "free" or the id of a group; null when there is none.
ConfigList *listIn(ConfigsState &state, const QString &listId)
{
    // The two fixed ids are tested before the groups, so a group with the id "imported" or "free"
    // could not be reached through here. The pointer returned leads into `state` itself and is
    // good only while that object keeps its lists.
    if (listId == kImported)
        return &state.importedConfigs;
    if (listId == kFree)
        return &state.freeConfigs;
    for (ConfigGroup &g : state.groups) {
        if (g.id == listId)
            return &g.configs;
    }
    return nullptr;
}

// The first config with that text, else the first with its connection key; -1 when neither is
// listed.
int indexOfConfig(const ConfigList &list, const QString &uri, ConfigFacts &facts)
{
    // The whole list is searched for the exact text before any key is compared. With [A2, A],
    // where A2 has the same connection key as A, looking for A gives 1 and not 0.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].entry.uri == uri)
            return int(i);
    }
    const QString key = facts.connectionKey(uri);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (facts.connectionKey(list[i].entry.uri) == key)
            return int(i);
    }
    return -1;
}

// The state with no config of the groups and the imported list marked as being measured, nor of
// the free list when `free` is set.
ConfigsState withoutPinging(ConfigsState state, bool free)
{
    for (ConfigGroup &g : state.groups)
        g.configs = withPinging(std::move(g.configs), false);
    state.importedConfigs = withPinging(std::move(state.importedConfigs), false);
    if (free)
        state.freeConfigs = withPinging(std::move(state.freeConfigs), false);
    return state;
}

// The test is for presence, not for the number: a latency of 0 stays 0, and only a missing one
// stays missing.
std::optional<qint64> latencyOf(std::optional<int> ms) { return ms ? std::optional<qint64>(*ms) : std::nullopt; }

// Waits until a source has loaded its stored list, then reads it again, taking up what other
// processes sharing the data directory changed. False when the controller or the source went
// away meanwhile.
template<typename Source>
QCoro::Task<bool> reloaded(QPointer<ConfigsController> self, QPointer<Source> source)
{
    // Both pointers are parameters by value, so the coroutine holds its own copies and can still
    // test them after the controller is destroyed.
    co_await source->ready();
    if (!self || !source)
        co_return false;
    co_await source->reload();
    // Only the controller is tested here. gather() tests the source again through its own member
    // before it reads the list.
    co_return !self.isNull();
}

} // namespace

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
    // A QCoro task starts running at once, so init() runs up to its first suspension inside the
    // constructor. What it publishes before then reaches no slot connected later; such a caller
    // reads state() or awaits started().
    if (m_options.start)
        init();
}

ConfigsController::~ConfigsController() = default;

QDateTime ConfigsController::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

Strings ConfigsController::strings() const
{
    return m_options.strings ? m_options.strings() : Strings();
}

void ConfigsController::publish(ConfigsState next, const ConfigsChange &change)
{
    // The state is stored before the signals go out, so a slot that calls state() sees the new
    // lists.
    m_state = std::move(next);
    // A change of a single config leaves texts and positions as they were, so the lookup tables of
    // findConfig() stay good. Any other publication makes them stale through this counter. A batch
    // of 500 results therefore does not cause 500 rebuilds.
    if (!change.isConfig())
        ++m_listsGeneration;
    Q_EMIT changed(change);
    Q_EMIT stateChanged();
}

QCoro::Task<> ConfigsController::persistCache()
{
    // Written as text straight from the state: the same text as through the JSON tree.
    if (!m_storage)
        co_return;
    // The text is made before the first suspension, so the record is one consistent picture of the
    // state at the time of the call, whatever is published while the write is under way.
    const QString text = configsCacheText(m_state);
    TextBuffers::shared().keep(text); // its memory serves a later large text
    co_await m_storage->write(QString::fromLatin1(StorageKeys::connectConfigs), text);
}

// --- start -------------------------------------------------------------------------------------

QCoro::Task<> ConfigsController::init()
{
    QPointer<ConfigsController> self(this);
    co_await runStart();
    if (!self)
        co_return;
    // The flag is set before the signal, so that a caller of started() who comes after the
    // emission returns at once.
    m_started = true;
    Q_EMIT startFinished();
}

QCoro::Task<> ConfigsController::started()
{
    // Waiting for a signal that has already been emitted would not complete, so the flag is asked
    // first.
    if (!m_started)
        co_await qCoro(this, &ConfigsController::startFinished);
}

QCoro::Task<> ConfigsController::runStart()
{
    QPointer<ConfigsController> self(this);
    // The cache comes first because refresh() takes its known latencies, and the lists it falls
    // back to, from the state it finds.
    co_await restoreCached();
    if (!self)
        co_return;
    co_await autoRefreshOnOpen();
}

QCoro::Task<> ConfigsController::restoreCached()
{
    QPointer<ConfigsController> self(this);
    if (m_storage) {
        // The order is read before the cache because loadCache() sorts the cached groups by
        // m_order.
        const auto record = co_await m_storage->readJson(QString::fromLatin1(StorageKeys::groupOrder));
        if (!self)
            co_return;
        m_order = record ? readGroupOrder(*record) : QStringList();
    }
    ConfigsState cached = co_await loadCache();
    if (!self)
        co_return;
    if (!cached.groups.isEmpty() || !cached.importedConfigs.isEmpty()) {
        // A refresh that began meanwhile owns the state.
        if (!m_state.refreshing)
            publish(std::move(cached), ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported |
                                                         ConfigsChange::free | ConfigsChange::flags));
    }
    // This is set even when the cache was empty or a running refresh kept its own state: it says
    // that restoring is over, not that something was shown.
    m_cacheShown = true;
}

QCoro::Task<ConfigsState> ConfigsController::loadCache()
{
    if (!m_storage)
        co_return ConfigsState{};
    QPointer<ConfigsController> self(this);
    const QString key = QString::fromLatin1(StorageKeys::connectConfigs);
    const std::optional<QString> text = co_await m_storage->read(key);
    if (!self || !text)
        co_return ConfigsState{};
    // A cache as this controller writes it is read straight from its text; any other through its
    // JSON tree, which alone decides what it holds.
    std::optional<ConfigsState> read = readConfigsCacheText(*text);
    if (!read) {
        // The fast reader refused the text, so the same record is read a second time, now as a
        // JSON tree.
        const auto record = co_await m_storage->readJson(key);
        if (!self || !record)
            co_return ConfigsState{};
        read = readConfigsCache(*record);
    }
    if (!read) {
        // Not written by this controller: start empty; the next save replaces it.
        logLine(QStringLiteral("[configs] cache unreadable, starting without it"));
        co_return ConfigsState{};
    }
    // Old groups of imported configs are turned into the imported list first, so that only the
    // remaining groups are put in order.
    ConfigsState state = withImportedGroupsMerged(std::move(*read));
    state.groups = inGroupOrder(std::move(state.groups), m_order);
    co_return state;
}

QCoro::Task<> ConfigsController::autoRefreshOnOpen()
{
    QPointer<ConfigsController> self(this);
    // The two switches read below have their stored values only once the settings are loaded.
    if (m_settings)
        co_await m_settings->loaded();
    if (!self)
        co_return;
    const QDateTime t = now();
    // Calls less than 15 seconds apart count as one. After a run at 12:00:00, a call at 12:00:14
    // returns here and one at 12:00:15 goes on.
    if (m_lastAutoRefresh && m_lastAutoRefresh->msecsTo(t) < 15000)
        co_return;
    // The time is noted before the refresh is awaited, so the 15 seconds count from its start and
    // a second call during a slow refresh is turned away too.
    m_lastAutoRefresh = t;
    const bool autoUpdate = m_settings && m_settings->state().autoUpdateSubs;
    const bool autoPing = m_settings && m_settings->state().autoPing;
    // With both switches off, a refresh still runs when there is nothing to show, as on a first
    // start without a cache.
    if (autoUpdate || autoPing || m_state.isEmpty()) {
        co_await refresh(false);
        if (!self)
            co_return;
    }
    co_await refreshFree();
}

QCoro::Task<> ConfigsController::autoRefreshOnResume(std::chrono::milliseconds pausedFor)
{
    // A pause of exactly 300 seconds is enough. The 15 second limit in autoRefreshOnOpen() still
    // applies after that.
    if (pausedFor >= std::chrono::seconds(300))
        co_await autoRefreshOnOpen();
}

// --- building the lists ------------------------------------------------------------------------

void ConfigsController::relabel()
{
    if (!m_subscriptions || m_state.groups.isEmpty())
        return;
    QHash<QString, const Subscription *> byGroupId;
    for (const Subscription &s : m_subscriptions->state())
        byGroupId.insert(subscriptionGroupId(s.id), &s);
    const Strings texts = strings();
    const QDateTime t = now();
    ConfigsState next = m_state;
    for (ConfigGroup &g : next.groups) {
        // value() gives a null pointer for an unknown id, so a group of another kind, or one whose
        // subscription is gone, keeps the names and labels it has.
        const Subscription *s = g.kind == GroupKind::customSub ? byGroupId.value(g.id) : nullptr;
        if (s)
            applyGroupLabels(g, *s, texts, t);
    }
    publish(std::move(next), ConfigsChange::of(ConfigsChange::groups));
}

QCoro::Task<ConfigsController::Gathered> ConfigsController::gather(bool refetch)
{
    QPointer<ConfigsController> self(this);
    Gathered out;
    if (m_subscriptions) {
        const bool ok = co_await reloaded(self, m_subscriptions);
        if (!ok)
            co_return out;
    }
    if (m_imported) {
        const bool ok = co_await reloaded(self, m_imported);
        if (!ok)
            co_return out;
    }
    if (m_subscriptions) {
        if (refetch) {
            // The ids are copied first because each refresh suspends and may change the
            // subscription list, which must not happen under a running loop over it.
            QStringList ids;
            for (const Subscription &s : m_subscriptions->state())
                ids.append(s.id);
            for (const QString &id : std::as_const(ids)) {
                co_await m_subscriptions->refresh(id); // a failed fetch keeps the stored configs
                if (!self || !m_subscriptions)
                    co_return out;
            }
        } else {
            co_await m_subscriptions->ready();
            if (!self || !m_subscriptions)
                co_return out;
        }
        // Texts and time are taken after the fetches and once for the whole loop, so all groups
        // are labelled for the same moment.
        const Strings texts = strings();
        const QDateTime t = now();
        // The configs of a subscription whose texts did not change are taken as built last time.
        QHash<QString, SubscriptionConfigs> built;
        for (const Subscription &s : m_subscriptions->state()) {
            if (s.configUris.isEmpty()) // a subscription without configs has no group
                continue;
            SubscriptionConfigs known = m_subscriptionConfigs.value(s.id);
            // The comparison includes the order: [a, b] turned into [b, a] is built again. A
            // subscription not seen before yields an empty text list, which cannot equal the
            // non-empty one here, so it is always built.
            if (!(known.texts == s.configUris))
                known = SubscriptionConfigs{s.configUris, subscriptionConfigs(s)};
            out.groups.append(subscriptionGroup(s, known.configs, texts, t));
            built.insert(s.id, std::move(known));
        }
        // Replacing the whole table drops the entries of subscriptions that were removed or have
        // no configs left.
        m_subscriptionConfigs = std::move(built);
    }
    if (m_imported) {
        co_await m_imported->ready();
        if (!self || !m_imported)
            co_return out;
        // Imported configs start without a latency or a mark; withLists() fills in both.
        for (const CustomConfig &c : m_imported->state())
            out.imported.append(PingedConfig{ConfigEntry(c.remark, c.uri), std::nullopt, false});
    }
    co_return out;
}

ConfigsState ConfigsController::withLists(ConfigsState state, Gathered lists, LatencyIndex &index,
                                          const std::function<Marking(const QString &)> &marking) const
{
    // The total covers the imported list and all groups: 30 imported configs and groups of 100 and
    // 70 give 200. It is handed to the fact store before the texts are looked up in it.
    qsizetype listed = lists.imported.size();
    for (const ConfigGroup &g : std::as_const(lists.groups))
        listed += g.configs.size();
    m_facts.limitTo(listed);
    for (ConfigGroup &g : lists.groups)
        g.configs = withCarried(g.configs, index, marking(g.id), &m_facts);
    state.groups = inGroupOrder(std::move(lists.groups), m_order);
    state.importedConfigs = withCarried(lists.imported, index, marking(kImported), &m_facts);
    // Only the two kinds of list were replaced. The free list and the refreshing flag are those of
    // the state passed in.
    return state;
}

// --- refresh -----------------------------------------------------------------------------------

QCoro::Task<> ConfigsController::refresh(bool force)
{
    // The published flag is also the lock. Nothing suspends between this test and setting the flag
    // below, so two refreshes cannot both pass. Any new way out further down has to publish the
    // flag as false, or no later refresh would run.
    if (m_state.refreshing)
        co_return;
    QPointer<ConfigsController> self(this);
    // A cancel asked for before this point belongs to an earlier run and is forgotten.
    m_cancelRequested = false;
    // `force` overrides both switches; missing settings count as switched off.
    const bool updateSubs = force || (m_settings && m_settings->state().autoUpdateSubs);
    const bool autoPing = force || (m_settings && m_settings->state().autoPing);

    // The lists from before the refresh serve three purposes: they are what restoreOld() puts
    // back, the source of the carried latencies, and the test for whether anything was shown at
    // all.
    const Gathered old{m_state.groups, m_state.importedConfigs};
    {
        ConfigsState next = m_state;
        next.refreshing = true;
        publish(std::move(next), ConfigsChange::of(ConfigsChange::flags));
    }
    auto restoreOld = [&] {
        // It starts from the current state rather than a saved one, so that a free list changed
        // meanwhile is kept.
        ConfigsState next = m_state;
        next.groups = old.groups;
        next.importedConfigs = old.imported;
        next.refreshing = false;
        publish(std::move(next), ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported | ConfigsChange::flags));
    };

    Gathered lists = old;
    // When subscriptions are not to be updated and something is already listed, the sources are
    // left alone and the old lists are only measured again.
    if (updateSubs || (old.groups.isEmpty() && old.imported.isEmpty())) {
        Gathered gathered = co_await gather(true);
        if (!self)
            co_return;
        // Gathering nothing at all brings back the earlier lists and ends the run, with no
        // measuring and no cache write.
        if (gathered.groups.isEmpty() && gathered.imported.isEmpty()) {
            restoreOld();
            co_return;
        }
        lists = std::move(gathered);
    }

    {
        LatencyIndex index(old.groups, old.imported, &m_facts);
        const Marking marking = autoPing ? Marking::all : Marking::none;
        ConfigsState next = withLists(m_state, std::move(lists), index, [marking](const QString &) { return marking; });
        // The flag stays set only when measuring follows; otherwise the new lists already appear
        // as finished.
        next.refreshing = autoPing;
        publish(std::move(next), ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported | ConfigsChange::flags));
    }

    if (autoPing) {
        bool threw = false;
        try {
            co_await pingProgressive();
        } catch (const std::exception &) {
            // The failure is only noted here, because the controller must be known to exist before
            // either outcome touches its members.
            threw = true;
        }
        if (!self)
            co_return;
        if (threw) {
            // The batch failed part-way: keep what was measured, never stay refreshing.
            logLine(QStringLiteral("[configs] ping batch failed"));
            // pingProgressive() cleared the pinging marks before it passed the exception on, so
            // only the refreshing flag is left to reset.
            ConfigsState next = m_state;
            next.refreshing = false;
            publish(std::move(next), ConfigsChange::of(ConfigsChange::flags));
            co_return;
        }
        // This is tested before the reachable count. A run cancelled before its first answer would
        // otherwise look like one that reached nothing and be rolled back.
        if (m_cancelRequested) {
            // What was measured stays, unsorted and not cached.
            ConfigsState next = withoutPinging(m_state, false);
            next.refreshing = false;
            publish(std::move(next), ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported | ConfigsChange::flags));
            co_return;
        }
        // Example: a config was known with 80 ms and the network is down. The count is 0, so the
        // lists with the 80 ms return and the stored cache is left as it is. Without any earlier
        // latency the run goes on and is saved.
        if (m_state.reachableCount() == 0 && anyLatency(old.groups, old.imported)) {
            // A refresh that finds nothing reachable does not wipe known latencies.
            restoreOld();
            co_return;
        }
    }

    // The state is read again because the measurements were published into it one at a time. Only
    // the groups are sorted by latency; the imported list keeps its own order.
    ConfigsState next = m_state;
    for (ConfigGroup &g : next.groups)
        g.configs = sortedByLatency(g.configs, &m_facts);
    next.groups = inGroupOrder(std::move(next.groups), m_order);
    next.refreshing = false;
    publish(std::move(next), ConfigsChange::of(ConfigsChange::groups | ConfigsChange::flags));
    co_await persistCache();
}

bool ConfigsController::cancelRefresh()
{
    // This only sets a flag. The running batch sees it the next time it calls shouldCancel, and
    // refresh() then clears the marks and ends. The result is true whether or not a refresh is
    // running.
    m_cancelRequested = true;
    return true;
}

// --- measuring ---------------------------------------------------------------------------------

QCoro::Task<> ConfigsController::pingProgressive()
{
    // Each measurement belongs to a config, not to a position: the lists may be rebuilt,
    // reordered or shortened while the batch runs.
    struct Targets {
        QStringList lists;                    // group ids and "imported"
        QStringList texts;                    // the texts measured, in order
        QList<std::pair<int, qsizetype>> at;  // for each text: its list, its index when the batch started
    };
    // The callback shares ownership of the targets, so they live as long as any copy of it does,
    // even beyond this coroutine.
    auto targets = std::make_shared<Targets>();
    qsizetype count = m_state.importedConfigs.size();
    for (const ConfigGroup &g : std::as_const(m_state.groups))
        count += g.configs.size();
    targets->texts.reserve(count);
    targets->at.reserve(count);
    auto add = [&](const QString &list, const ConfigList &configs) {
        const int listIndex = int(targets->lists.size());
        targets->lists.append(list);
        for (qsizetype i = 0; i < configs.size(); ++i) {
            const QString &uri = configs[i].entry.uri;
            // Information lines are not measured, so a result's index is not a list position. With
            // group g1 = [info, A, B] and imported = [C], the texts are [A, B, C] and `at` is
            // [(0,1), (0,2), (1,0)]; result 1 belongs to B at position 2 of g1.
            if (m_facts.isInfo(uri))
                continue;
            targets->texts.append(uri);
            targets->at.append({listIndex, i});
        }
    };
    for (const ConfigGroup &g : std::as_const(m_state.groups))
        add(g.id, g.configs);
    add(kImported, m_state.importedConfigs);
    const QStringList texts = targets->texts;

    QPointer<ConfigsController> self(this);
    auto clearAllPinging = [this, self] {
        if (!self)
            return;
        // Taken out of the state so that only lists somebody else still holds are copied.
        publish(withoutPinging(std::move(m_state), true),
                ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported | ConfigsChange::free));
    };

    if (!texts.isEmpty() && m_pinger) {
        auto onResult = [self, targets](int i, std::optional<int> ms) {
            if (!self || i < 0 || i >= targets->at.size())
                return;
            const auto &[list, hint] = targets->at.at(i);
            self->applyResult(targets->lists.at(list), targets->texts.at(i), hint, latencyOf(ms));
        };
        // The null test comes first, so a controller that is gone stops the batch without being
        // dereferenced.
        auto shouldCancel = [self] { return !self || self->m_cancelRequested; };
        try {
            co_await m_pinger->pingBatch(texts, onResult, shouldCancel);
        } catch (...) {
            clearAllPinging();
            throw;
        }
    }
    // This also runs when there was nothing to measure or there is no pinger, because refresh()
    // has already marked the configs.
    clearAllPinging();
}

int ConfigsController::findConfig(const QString &listId, const ConfigList &list, const QString &uri, qsizetype hint)
{
    // While the lists are unchanged this is the usual way out, and no table is needed.
    if (hint >= 0 && hint < list.size() && list[hint].entry.uri == uri)
        return int(hint);
    // The tables hold one list at a time, so they are rebuilt when a result for another list needs
    // them, as well as after the lists changed.
    if (m_lookup.generation != m_listsGeneration || m_lookup.listId != listId || m_lookup.byUri.isEmpty()) {
        m_lookup = Lookup{m_listsGeneration, listId, {}, {}, false};
        m_lookup.byUri.reserve(list.size());
        for (qsizetype i = list.size() - 1; i >= 0; --i) // backwards: the first occurrence wins
            m_lookup.byUri.insert(list[i].entry.uri, int(i));
    }
    if (const auto exact = m_lookup.byUri.constFind(uri); exact != m_lookup.byUri.constEnd())
        return *exact;
    // Keys are worked out only when a text is no longer found as it was, since that takes the
    // connection key of each config in the list.
    if (!m_lookup.keysBuilt) {
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            m_lookup.byKey.insert(m_facts.connectionKey(list[i].entry.uri), int(i));
        m_lookup.keysBuilt = true;
    }
    return m_lookup.byKey.value(m_facts.connectionKey(uri), -1);
}

void ConfigsController::applyResult(const QString &listId, const QString &uri, qsizetype hint,
                                    std::optional<qint64> ms)
{
    const ConfigList *current = listIn(m_state, listId);
    const int at = current ? findConfig(listId, *current, uri, hint) : -1;
    if (at < 0)
        return; // the config is gone: its measurement belongs to nobody
    // Taken out of the state so that only lists somebody else still holds are copied.
    ConfigsState next = std::move(m_state);
    // The list is looked up again because `current` points into m_state, which has just been moved
    // from. It cannot be null: the same id was found in the same state above.
    ConfigList &list = *listIn(next, listId);
    PingedConfig &c = list[at];
    // A failed measurement has no value and so removes the latency shown before.
    c.ping = ms;
    c.pinging = false;
    publish(std::move(next), ConfigsChange::ofConfig(listId, at));
}

QCoro::Task<> ConfigsController::pingGroup(QString groupId)
{
    QPointer<ConfigsController> self(this);
    QStringList texts;
    auto hints = std::make_shared<QList<qsizetype>>();
    {
        ConfigsState next = m_state;
        ConfigList *configs = listIn(next, groupId);
        // listIn() would find the imported and the free list, but this flow sorts what it
        // measured, and only subscription groups are to be sorted.
        if (!configs || configs->isEmpty() || groupId == kImported || groupId == kFree)
            co_return;
        for (qsizetype i = 0; i < configs->size(); ++i) {
            if (m_facts.isInfo(configs->at(i).entry.uri))
                continue;
            (*configs)[i].pinging = true;
            // `hints` and `texts` grow together, so entry i of one belongs to entry i of the
            // other, with information lines left out of both.
            hints->append(i);
            texts.append(configs->at(i).entry.uri);
        }
        publish(std::move(next), ConfigsChange::of(ConfigsChange::groups));
    }

    if (!texts.isEmpty() && m_pinger) {
        auto onResult = [self, groupId, hints, texts](int i, std::optional<int> ms) {
            if (!self || i < 0 || i >= hints->size())
                return;
            self->applyResult(groupId, texts.at(i), hints->at(i), latencyOf(ms));
        };
        try {
            // Named rather than built inside the awaited call: the compiler mishandles the
            // lifetime of such temporaries in a co_await expression.
            const ConfigPinger::ShouldCancel stopped = [self] { return !self; };
            // Only the end of the controller stops this batch; cancelRefresh() does not affect it.
            co_await m_pinger->pingBatch(texts, onResult, stopped);
        } catch (const std::exception &) {
            // A failed batch leaves what was measured.
        }
    }
    if (!self)
        co_return;
    // The lists may have been rebuilt during the batch, so the group is looked up again in the
    // current state. This point is also reached after a failed batch, so that marks without a
    // result are cleared.
    ConfigsState next = m_state;
    ConfigList *configs = listIn(next, groupId);
    if (!configs)
        co_return; // the group went away meanwhile
    *configs = sortedByLatency(withPinging(*configs, false), &m_facts);
    next.groups = inGroupOrder(std::move(next.groups), m_order);
    publish(std::move(next), ConfigsChange::of(ConfigsChange::groups));
    co_await persistCache();
}

QCoro::Task<std::optional<QString>> ConfigsController::pingOne(QString groupId, QString uri)
{
    if (m_facts.isInfo(uri))
        co_return std::nullopt;
    QPointer<ConfigsController> self(this);
    {
        ConfigsState next = m_state;
        ConfigList *list = listIn(next, groupId);
        const int at = list ? indexOfConfig(*list, uri, m_facts) : -1;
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
            // The exception becomes the error text of an ordinary result, so the mark is cleared
            // below in this case as well.
            result = ConfigPinger::Result{std::nullopt, QString::fromUtf8(e.what())};
        }
    } else {
        result.error = QStringLiteral("no latency tester");
    }
    if (!self)
        co_return std::nullopt;

    ConfigsState next = m_state;
    ConfigList *list = listIn(next, groupId);
    // The earlier position may no longer hold after the measurement, so the config is searched
    // again; if it is gone, nothing is published but the caller still gets the result.
    const int at = list ? indexOfConfig(*list, uri, m_facts) : -1;
    if (at >= 0) {
        PingedConfig &c = (*list)[at];
        c = PingedConfig{c.entry, latencyOf(result.delay), false};
        publish(std::move(next), ConfigsChange::ofConfig(groupId, at));
        co_await persistCache();
    }
    if (result.delay)
        co_return std::nullopt;
    // A result with neither latency nor text is returned as an empty string, which the caller can
    // still tell from success.
    co_return result.error.value_or(QString());
}

// --- partial updates ---------------------------------------------------------------------------

QCoro::Task<> ConfigsController::softRefresh(bool refetch)
{
    QPointer<ConfigsController> self(this);
    LatencyIndex index(m_state.groups, m_state.importedConfigs, &m_facts);
    Gathered gathered = co_await gather(refetch);
    if (!self)
        co_return;
    // m_state is read after the gathering, so a refreshing flag or free list changed in the
    // meantime is not overwritten.
    publish(withLists(m_state, std::move(gathered), index, [](const QString &) { return Marking::none; }),
            ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported));
    co_await persistCache();
}

QCoro::Task<> ConfigsController::refreshGroup(QString groupId)
{
    QPointer<ConfigsController> self(this);
    QString id = groupId;
    // The group id "sub_42" gives the subscription id "42"; an id without the prefix is used as it
    // is. `groupId` itself stays unchanged for pingGroup().
    if (id.startsWith(QLatin1String("sub_")))
        id = id.mid(4);
    if (m_subscriptions)
        co_await m_subscriptions->refresh(id); // errors ignored: the stored configs stay
    if (!self)
        co_return;
    // The one subscription has just been fetched, so the lists are rebuilt from what is stored,
    // without fetching the others.
    co_await softRefresh(false);
    if (!self)
        co_return;
    co_await pingGroup(groupId);
}

QCoro::Task<> ConfigsController::pingNewSubs(QStringList subscriptionIds)
{
    if (subscriptionIds.isEmpty())
        co_return;
    QPointer<ConfigsController> self(this);
    QStringList groupIds;
    for (const QString &id : std::as_const(subscriptionIds))
        groupIds.append(subscriptionGroupId(id));
    LatencyIndex index(m_state.groups, m_state.importedConfigs, &m_facts);
    Gathered gathered = co_await gather(false);
    if (!self)
        co_return;
    const auto marking = [&groupIds](const QString &listId) {
        return groupIds.contains(listId) ? Marking::measurable : Marking::none;
    };
    // All the new groups are marked in one publication, so those waiting for their turn in the
    // loop below already show as being measured.
    publish(withLists(m_state, std::move(gathered), index, marking),
            ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported));
    co_await persistCache();
    for (const QString &id : std::as_const(groupIds)) {
        if (!self)
            co_return;
        co_await pingGroup(id);
    }
}

QCoro::Task<> ConfigsController::reorderGroupsByIds(QStringList ids)
{
    QPointer<ConfigsController> self(this);
    QList<ConfigGroup> ordered = inGroupOrder(m_state.groups, ids);
    // The order is taken from the resulting groups and not from `ids`, so an id without a group is
    // not stored: groups a and b with ids [b, x, a] give [b, a].
    m_order.clear();
    for (const ConfigGroup &g : std::as_const(ordered))
        m_order.append(g.id);
    ConfigsState next = m_state;
    next.groups = std::move(ordered);
    publish(std::move(next), ConfigsChange::of(ConfigsChange::groups));
    if (m_storage) {
        co_await m_storage->writeJson(QString::fromLatin1(StorageKeys::groupOrder), groupOrderJson(m_order));
        if (!self)
            co_return;
    }
    co_await persistCache();
}

QCoro::Task<> ConfigsController::applyLocalOrder()
{
    if (!m_imported)
        co_return;
    // Only the listed configs are rearranged to follow the imported source; nothing is reloaded or
    // measured, and latencies stay with their configs.
    QStringList texts;
    for (const CustomConfig &c : m_imported->state())
        texts.append(c.uri);
    ConfigsState next = m_state;
    next.importedConfigs = inTextOrder(m_state.importedConfigs, texts);
    publish(std::move(next), ConfigsChange::of(ConfigsChange::imported));
    co_await persistCache();
}

QCoro::Task<> ConfigsController::refreshFree(bool) { co_return; }

QCoro::Task<> ConfigsController::pingFreeAll() { co_return; }

QCoro::Task<bool> configsRestored(SubscriptionsController *subscriptions, ImportedConfigsController *imported)
{
    // Both pointers are used without a check, the second one after a suspension, so both objects
    // must exist until the task completes.
    co_await subscriptions->ready();
    co_await imported->ready();
    co_return true;
}

} // namespace zelvo
