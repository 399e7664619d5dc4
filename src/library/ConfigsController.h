#pragma once

// The state behind the config lists of the connect screen: one group per subscription, the
// imported configs, latencies carried across rebuilds, progressive pings, latency order, the
// user's group order, and a cache that shows the last picture at once on start. This class runs
// the flows; the pieces they join are ConfigsState.h (what is published), ConfigsCache.h (the
// stored records), GroupLabels.h (a subscription's group), LatencyCarry.h and ConfigOrder.h.

#include "l10n/Strings.h"
#include "library/ConfigFacts.h"
#include "library/ConfigOrder.h"
#include "library/ConfigsCache.h"
#include "library/ConfigsState.h"
#include "library/LatencyCarry.h"
#include "util/Json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace zelvo {

class AppStorage;
class ImportedConfigsController;
class SettingsController;
class SubscriptionsController;

// The latency measurements the controller asks for. A batch reports each result as it is known
// and asks shouldCancel before each new measurement; either call may throw std::exception.
class ConfigPinger
{
public:
    using OnResult = std::function<void(int index, std::optional<int> latency)>;
    using ShouldCancel = std::function<bool()>;
    struct Result {
        std::optional<int> delay;
        std::optional<QString> error;
    };

    virtual ~ConfigPinger() = default;
    virtual QCoro::Task<> pingBatch(QStringList texts, OnResult onResult, ShouldCancel shouldCancel) = 0;
    virtual QCoro::Task<Result> pingOne(QString text) = 0;
};

class ConfigsController : public QObject
{
    Q_OBJECT
public:
    struct Options {
        std::function<QDateTime()> now;  // default: the system clock
        std::function<Strings()> strings; // default: English
        bool start = true;               // run the start (cache, automatic refresh) at once
    };

    ConfigsController(AppStorage *storage, SettingsController *settings, SubscriptionsController *subscriptions,
                      ImportedConfigsController *imported, ConfigPinger *pinger, Options options,
                      QObject *parent = nullptr);
    ~ConfigsController() override;

    const ConfigsState &state() const { return m_state; }
    bool cancelRequested() const { return m_cancelRequested; }
    const QStringList &order() const { return m_order; }

    // Loads the group order and the cache, publishes the cached picture, then the automatic
    // refresh. Run by the constructor unless Options::start is false.
    QCoro::Task<> init();
    // The first part of the start: the group order and the cached picture, without refreshing.
    QCoro::Task<> restoreCached();
    // Completes when the start has finished (cache shown and automatic refresh done).
    QCoro::Task<> started();
    bool cacheShown() const { return m_cacheShown; }

    QCoro::Task<> refresh(bool force = false);
    QCoro::Task<> autoRefreshOnOpen();
    QCoro::Task<> autoRefreshOnResume(std::chrono::milliseconds pausedFor);
    QCoro::Task<> softRefresh(bool refetch = true);
    QCoro::Task<> refreshGroup(QString groupId);
    QCoro::Task<> pingGroup(QString groupId);
    QCoro::Task<> pingNewSubs(QStringList subscriptionIds);
    // Nothing when a latency was measured (or nothing was pinged), otherwise the error text.
    QCoro::Task<std::optional<QString>> pingOne(QString groupId, QString uri);
    bool cancelRefresh();
    QCoro::Task<> reorderGroupsByIds(QStringList ids);
    QCoro::Task<> applyLocalOrder();
    QCoro::Task<> refreshFree(bool quiet = true);
    QCoro::Task<> pingFreeAll();
    // Rebuilds the subscription groups' names and labels in the current language, keeping
    // their configs and latencies.
    void relabel();

    // The cache record of a state, as stored (its text) and as a tree, and its reading (nothing
    // when it holds unexpected types).
    static QString cacheText(const ConfigsState &state) { return configsCacheText(state); }
    static OJson cacheJson(const ConfigsState &state) { return configsCacheJson(state); }
    static std::optional<ConfigsState> readCache(const OJson &record) { return readConfigsCache(record); }

Q_SIGNALS:
    // Every publication: first `changed` with what changed, then `stateChanged`.
    void changed(const zelvo::ConfigsChange &change);
    void stateChanged();
    void startFinished();

private:
    struct Gathered {
        QList<ConfigGroup> groups;
        ConfigList imported;
    };

    QCoro::Task<> runStart();
    QCoro::Task<ConfigsState> loadCache();
    QCoro::Task<Gathered> gather(bool refetch);
    // The state with the lists replaced by `lists`, every config with the latency the index
    // carries for it and marked for measuring as `marking` says for its list's id, the groups in
    // the user's order.
    ConfigsState withLists(ConfigsState state, Gathered lists, LatencyIndex &index,
                           const std::function<Marking(const QString &listId)> &marking) const;
    QCoro::Task<> pingProgressive();
    void publish(ConfigsState next, const ConfigsChange &change);
    // Where a config that was at `hint` of the list `listId` is now: still at `hint`, else the
    // first config with the same text, else the first with the same connection key; -1 when it
    // is gone. The lookup tables are built once per rebuild of the lists.
    int findConfig(const QString &listId, const ConfigList &list, const QString &uri, qsizetype hint);
    // Applies one measurement to the config with that text in the list with that id.
    void applyResult(const QString &listId, const QString &uri, qsizetype hint, std::optional<qint64> ms);
    QCoro::Task<> persistCache();
    QDateTime now() const;
    Strings strings() const;

    QPointer<AppStorage> m_storage;
    QPointer<SettingsController> m_settings;
    QPointer<SubscriptionsController> m_subscriptions;
    QPointer<ImportedConfigsController> m_imported;
    ConfigPinger *m_pinger;
    Options m_options;

    ConfigsState m_state;
    bool m_cancelRequested = false;
    QStringList m_order;
    std::optional<QDateTime> m_lastAutoRefresh;
    bool m_cacheShown = false;
    bool m_started = false;
    // Counts publications that changed more than one config in place.
    quint64 m_listsGeneration = 0;
    struct Lookup {
        quint64 generation = 0;
        QString listId;
        QHash<QString, int> byUri;
        QHash<QString, int> byKey;
        bool keysBuilt = false;
    };
    Lookup m_lookup;
    // What parsing the listed texts told (information lines, WireGuard, connection keys), kept
    // across rebuilds so that unchanged texts are not parsed again.
    mutable ConfigFacts m_facts;
    // Each subscription's configs as last built for its lists, with the texts they were built from.
    struct SubscriptionConfigs {
        QStringList texts;
        ConfigList configs;
    };
    QHash<QString, SubscriptionConfigs> m_subscriptionConfigs;
};

// Completes with true once both lists have been loaded from storage (subscriptions first).
QCoro::Task<bool> configsRestored(SubscriptionsController *subscriptions, ImportedConfigsController *imported);

} // namespace zelvo
