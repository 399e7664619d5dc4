#pragma once

// The state behind the config lists of the connect screen: one group per subscription, the
// imported configs, latencies carried across rebuilds, progressive pings, latency order, the
// user's group order, and a cache that shows the last picture at once on start.

#include "l10n/Strings.h"
#include "library/ConfigEntry.h"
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
struct Subscription;

// Half the measurement for WireGuard configs, absent otherwise.
std::optional<qint64> estimatedMs(const PingedConfig &config);
// estimatedMs when present, otherwise the measurement.
std::optional<qint64> pingSortKey(const PingedConfig &config);

struct ConfigsState {
    QList<ConfigGroup> groups;
    ConfigList importedConfigs;
    ConfigList freeConfigs;
    bool refreshing = false;
    bool freeLoading = false;
    bool freeFetchedOnce = false;

    bool isEmpty() const;
    int reachableCount() const;
};

// What one publication of the state changed, so that views update only that. `lists` names the
// lists whose configs may have changed in number, order or content; `config` names one config
// changed in place (latency or pinging flag) when that is all that changed.
struct ConfigsChange {
    enum List : unsigned {
        none = 0,
        groups = 1,   // the set, order or labels of the groups, or the configs of any group
        imported = 2, // the imported list
        free = 4,     // the free list
        flags = 8,    // refreshing, freeLoading or freeFetchedOnce
    };
    unsigned lists = none;
    // One config changed in place: the list's id (a group id, "imported" or "free") and the
    // config's index in it. Empty when the change is not of this kind.
    QString configList;
    qsizetype configIndex = -1;

    static ConfigsChange of(unsigned lists) { return ConfigsChange{lists, {}, -1}; }
    static ConfigsChange ofConfig(QString list, qsizetype index) { return ConfigsChange{none, std::move(list), index}; }
    bool isConfig() const { return configIndex >= 0; }
};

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

    // The cache record of a state, and its reading (nothing when it holds unexpected types).
    static OJson cacheJson(const ConfigsState &state);
    static std::optional<ConfigsState> readCache(const OJson &record);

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
    // The latencies of a previous state, by text and, built only when a text is not found, by
    // connection key (computing the keys parses every config).
    class LatencyIndex
    {
    public:
        LatencyIndex(const QList<ConfigGroup> &groups, const ConfigList &imported);
        std::optional<qint64> carried(const QString &uri);

    private:
        template<typename Visit>
        void forEach(Visit visit) const;
        QList<ConfigGroup> m_groups; // shared with the state, not copied
        ConfigList m_imported;
        QHash<QString, std::optional<qint64>> m_byUri;
        QHash<QString, std::optional<qint64>> m_byKey;
        bool m_keysBuilt = false;
    };

    QCoro::Task<> runStart();
    QCoro::Task<ConfigsState> loadCache();
    QCoro::Task<Gathered> gather(bool refetch);
    ConfigGroup customSubGroup(const Subscription &subscription) const;
    void applyLabels(ConfigGroup &group, const Subscription &subscription) const;
    std::optional<QString> daysLabel(std::optional<qint64> expiry) const;
    QCoro::Task<> pingProgressive();
    QList<ConfigGroup> applyGroupOrder(QList<ConfigGroup> groups) const;
    static ConfigList sortedByLatency(const ConfigList &configs);
    static ConfigList withCarried(const ConfigList &configs, LatencyIndex &index,
                                  const std::function<bool(const PingedConfig &)> &pinging);
    ConfigList *listFor(ConfigsState &state, const QString &groupId) const;
    static int indexOfConfig(const ConfigList &list, const QString &uri);
    void publish(ConfigsState next, const ConfigsChange &change);
    // Where a config that was at `hint` of the list `listId` is now: still at `hint`, else the
    // first config with the same text, else the first with the same connection key; -1 when it
    // is gone. The lookup tables are built once per rebuild of the lists.
    int findConfig(const QString &listId, const ConfigList &list, const QString &uri, qsizetype hint);
    // Applies one measurement to the config with that text in the list with that id.
    void applyResult(const QString &listId, const QString &uri, qsizetype hint, std::optional<qint64> ms);
    QCoro::Task<> persistCache();
    QDateTime now() const;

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
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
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
};

// Completes with true once both lists have been loaded from storage (subscriptions first).
QCoro::Task<bool> configsRestored(SubscriptionsController *subscriptions, ImportedConfigsController *imported);

} // namespace zelvo
