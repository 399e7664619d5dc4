#pragma once

// Subscriptions: addresses from which a provider serves a list of configs, with the user's
// quota and expiry, kept in local storage.

#include "library/ConfigEntry.h"
#include "library/LibraryJson.h"
#include "library/SubscriptionClient.h"
#include "library/SubscriptionUserinfo.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class AppStorage;
template<typename Record>
class StoredListMemo;

struct Subscription {
    QString id;
    QString name;
    QString url;
    std::optional<QDateTime> updatedAt;
    QStringList configUris;
    std::optional<qint64> usedBytes;
    std::optional<qint64> totalBytes;
    std::optional<qint64> expireEpoch;

    QList<ConfigEntry> entries() const;

    OJson toJson() const;
    // Nothing when a usage member is neither a number nor null.
    static std::optional<Subscription> fromJson(const OJson &map);

    bool operator==(const Subscription &) const = default;
};

class SubscriptionsController : public QObject
{
    Q_OBJECT
public:
    // The most configs one subscription may bring; more fails the fetch and changes nothing.
    static constexpr qsizetype kMaxConfigs = 100000;
    // The most configs all subscriptions together may hold; an add or a refresh that would go
    // over it fails and changes nothing.
    static constexpr qsizetype kMaxTotalConfigs = 200000;

    // Starts loading the stored list at once. The client must outlive the controller.
    SubscriptionsController(AppStorage *storage, const SubscriptionClient *client, QObject *parent = nullptr);
    ~SubscriptionsController() override;

    // Newest first.
    const QList<Subscription> &state() const { return m_state; }

    QCoro::Task<> ready();
    bool isReady() const { return m_ready; }

    QCoro::Task<Outcome<Subscription>> add(QString name, QString url);
    QCoro::Task<Outcome<Subscription>> refresh(QString id);
    // These give the store's failure, or nothing when the change was stored (or changed nothing);
    // a change that could not be stored is not made in the list either. add, refresh and
    // updateUrl fail with the store's reason (StoreError::text) then.
    QCoro::Task<std::optional<StoreError>> remove(QString id);
    QCoro::Task<std::optional<StoreError>> rename(QString id, QString name);
    QCoro::Task<Outcome<Subscription>> updateUrl(QString id, QString url);
    QCoro::Task<std::optional<StoreError>> updateConfigUri(QString id, int index, QString text);
    // Items of a backup whose url is new and an http or https address, placed before the
    // existing ones (others are skipped and listed); an id already taken gets a new one.
    QCoro::Task<BackupMerge> importBackup(const OJson &items);
    // The merge itself: the backup's new entries put before the list's, without duplicates.
    static BackupMerge mergeBackup(QList<Subscription> &list, const OJson &items);
    // Reads the stored list again, taking up what other processes sharing the data directory
    // changed; publishes only when it differs.
    QCoro::Task<> reload();

    struct Fetched {
        QStringList uris;
        std::optional<SubscriptionUserinfo> userinfo;
    };
    // The config texts and usage served at an address.
    QCoro::Task<Outcome<Fetched>> fetch(QString url) const;

Q_SIGNALS:
    void stateChanged();
    void readyChanged();
    // A refresh of a known subscription failed; its stored configs stay as they were.
    void refreshFailed(const QString &id, const QString &error);

private:
    QCoro::Task<> load();
    // Applies edit to the list as it is in the store now (kept: the items that cannot be read),
    // stores the result when edit changed something and publishes it once stored. edit may run
    // more than once. The store's failure, the list then left as it was.
    QCoro::Task<std::optional<StoreError>> change(std::function<bool(QList<Subscription> &)> edit);

    QPointer<AppStorage> m_storage;
    const SubscriptionClient *m_client;
    QList<Subscription> m_state;
    bool m_ready = false;
    // The stored text as last read or written, so that a refresh of one subscription neither
    // reads nor writes every other one again.
    std::shared_ptr<StoredListMemo<Subscription>> m_memo;
};

} // namespace zelvo
