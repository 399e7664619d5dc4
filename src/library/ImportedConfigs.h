#pragma once

// The user's own configs: added by pasting, from files, QR codes, links or the editor, kept as a
// list in local storage.

#include "library/LibraryJson.h"
#include "storage/StoreError.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class AppStorage;
template<typename Record>
class StoredListMemo;

struct CustomConfig {
    QString id;
    QString remark;
    QString uri;
    QDateTime addedAt;

    OJson toJson() const;
    // Missing id: a new one; missing remark: the name carried by the uri; missing or unreadable
    // addedAt: now.
    static CustomConfig fromJson(const OJson &map);

    bool operator==(const CustomConfig &) const = default;
};

// The result of an import. unnamedId is set when exactly one config was added and it carries no
// name of its own: the caller then asks the user, proposing suggestedName.
struct ImportOutcome {
    int count = 0;
    std::optional<QString> unnamedId;
    QString suggestedName;
    // Set when the configs found could not be stored: nothing was added (count is 0).
    std::optional<StoreError> failure;

    OJson toJson() const;
};

class ImportedConfigsController : public QObject
{
    Q_OBJECT
public:
    // Starts loading the stored list at once.
    explicit ImportedConfigsController(AppStorage *storage, QObject *parent = nullptr);
    ~ImportedConfigsController() override;

    // Newest first.
    const QList<CustomConfig> &state() const { return m_state; }

    // Completes when the stored list has been loaded.
    QCoro::Task<> ready();
    bool isReady() const { return m_ready; }

    QCoro::Task<ImportOutcome> importDetailed(QString text);
    // The number of configs added (none when they could not be stored).
    QCoro::Task<int> importFromText(QString text);
    // These give the store's failure, or nothing when the change was stored (or changed nothing);
    // a change that could not be stored is not made in the list either.
    QCoro::Task<std::optional<StoreError>> rename(QString id, QString remark);
    QCoro::Task<std::optional<StoreError>> updateUri(QString id, QString text);
    QCoro::Task<std::optional<StoreError>> remove(QString id);
    QCoro::Task<std::optional<StoreError>> reorder(int from, int to);
    // Items of a backup whose uri is new, placed before the existing ones. An item whose id is
    // already taken by another config gets a new one; an item whose config text is not a string
    // is skipped.
    QCoro::Task<BackupMerge> importBackup(const OJson &items);
    // The merge itself: the backup's new entries put before the list's, without duplicates.
    static BackupMerge mergeBackup(QList<CustomConfig> &list, const OJson &items);
    // Reads the stored list again, taking up what other processes sharing the data directory
    // changed; publishes only when it differs.
    QCoro::Task<> reload();

Q_SIGNALS:
    void stateChanged();
    void readyChanged();

private:
    QCoro::Task<> load();
    // Applies edit to the list as it is in the store now (kept: the items that cannot be read),
    // stores the result when edit changed something and publishes it once stored. edit may run
    // more than once. The store's failure, the list then left as it was.
    QCoro::Task<std::optional<StoreError>> change(std::function<bool(QList<CustomConfig> &)> edit);

    QPointer<AppStorage> m_storage;
    QList<CustomConfig> m_state;
    bool m_ready = false;
    // The stored text as last read or written, so that reloading an unchanged list does not
    // read it again.
    std::shared_ptr<StoredListMemo<CustomConfig>> m_memo;
};

} // namespace zelvo
