/*
 * Keeps the user's configs as a list in memory that follows the stored one. Construction starts
 * the load, and the edits first wait for it through ready(). Each edit then hands change() a
 * lambda, which is run on the stored records; m_state is replaced and stateChanged emitted only
 * when the store reported no failure. As a lambda may run more than once, those that report a
 * result build it anew on each run.
 */
#include "library/ImportedConfigs.h"

#include "library/ConfigEntry.h"
#include "library/StoredList.h"
#include "profiles/ConfigParser.h"
#include "storage/AppStorage.h"

#include <QSet>
#include <algorithm>
#include <QCoro/QCoroSignal>

namespace zelvo {

OJson CustomConfig::toJson() const
{
    OJson j = OJson::object();
    j["id"] = toStd(id);
    j["remark"] = toStd(remark);
    j["uri"] = toStd(uri);
    j["addedAt"] = toStd(isoLocal(addedAt));
    return j;
}

CustomConfig CustomConfig::fromJson(const OJson &map)
{
    CustomConfig c;
    c.id = asString(jsonMember(map, "id"));
    if (c.id.isEmpty())
        c.id = newId();
    // Read before the remark, whose fallback is taken from it.
    c.uri = asString(jsonMember(map, "uri"));
    c.remark = asString(jsonMember(map, "remark"));
    if (c.remark.isEmpty())
        c.remark = ConfigEntry::remarkFromUri(c.uri);
    c.addedAt = asDate(jsonMember(map, "addedAt")).value_or(QDateTime::currentDateTime());
    return c;
}

OJson ImportOutcome::toJson() const
{
    OJson j = OJson::object();
    j["count"] = count;
    // Written as null when no config needs a name, so the member is there in either case. The
    // failure is not written.
    j["unnamedId"] = unnamedId ? OJson(toStd(*unnamedId)) : OJson();
    j["suggestedName"] = toStd(suggestedName);
    return j;
}

namespace {
std::optional<CustomConfig> readStored(const OJson &item)
{
    // Only an item that is no object counts as unreadable; an object gives a record even when
    // members are missing, as fromJson fills them in.
    if (!item.is_object())
        return std::nullopt;
    return CustomConfig::fromJson(item);
}

// Reading makes up an id, and a time, for an item without them.
bool readsAlike(const OJson &item)
{
    return !asString(jsonMember(item, "id")).isEmpty() && asDate(jsonMember(item, "addedAt")).has_value();
}
} // namespace

ImportedConfigsController::ImportedConfigsController(AppStorage *storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_memo(std::make_shared<StoredListMemo<CustomConfig>>(readsAlike))
{
    // Not awaited, as a constructor cannot wait: callers learn of the end through ready() or
    // readyChanged.
    load();
}

ImportedConfigsController::~ImportedConfigsController() = default;

QCoro::Task<> ImportedConfigsController::load()
{
    co_await reload();
    // Set only after reload has filled m_state, so that whoever readyChanged wakes finds the
    // loaded list.
    m_ready = true;
    Q_EMIT readyChanged();
}

QCoro::Task<> ImportedConfigsController::reload()
{
    QPointer<ImportedConfigsController> self(this);
    QList<CustomConfig> loaded;
    if (m_storage) {
        StoredList<CustomConfig> stored = co_await readStoredList<CustomConfig>(
            m_storage, QString::fromLatin1(StorageKeys::importedConfigs), readStored, m_memo);
        // The controller may be destroyed while the read is awaited. The QPointer lives in the
        // coroutine's frame and is null then, and no member may be touched any more.
        if (!self)
            co_return;
        loaded = std::move(stored.records);
    }
    // The first load publishes even an empty list, which equals the initial m_state; later ones
    // publish only a difference.
    if (m_ready && loaded == m_state)
        co_return;
    m_state = std::move(loaded);
    Q_EMIT stateChanged();
}

QCoro::Task<> ImportedConfigsController::ready()
{
    // readyChanged is emitted once, at the end of load, so waiting for it after that would never
    // end.
    if (!m_ready)
        co_await qCoro(this, &ImportedConfigsController::readyChanged);
}

QCoro::Task<std::optional<StoreError>> ImportedConfigsController::change(std::function<bool(QList<CustomConfig> &)> edit)
{
    QPointer<ImportedConfigsController> self(this);
    const QString key = QString::fromLatin1(StorageKeys::importedConfigs);
    StoredEdit<CustomConfig> next = co_await editStoredList<CustomConfig>(m_storage, key, m_state, std::move(edit), readStored, m_memo);
    // On a failure m_state stays as it was. When the controller is gone, the caller still gets the
    // store's result, but nothing is published.
    if (!self || next.failure)
        co_return next.failure;
    // Reached also when edit returned false, so stateChanged does not prove that the list differs.
    m_state = std::move(next.records);
    Q_EMIT stateChanged();
    co_return std::nullopt;
}

QCoro::Task<ImportOutcome> ImportedConfigsController::importDetailed(QString text)
{
    co_await ready();
    const QList<ProxyProfile> profiles = ConfigParser::parseSubscription(text);
    if (profiles.isEmpty())
        co_return ImportOutcome{};

    ImportOutcome outcome;
    // Capturing by reference holds because this coroutine stays suspended, with its locals alive,
    // until change has finished. The same goes for the other edits here.
    const auto edit = [&profiles, &outcome](QList<CustomConfig> &list) {
        QSet<QString> present;
        for (const CustomConfig &c : std::as_const(list))
            present.insert(c.uri);
        QList<CustomConfig> added;
        bool lastNamed = true;
        QString lastFallback;
        for (const ProxyProfile &p : profiles) {
            if (present.contains(p.uri))
                continue;
            // Entered at once, so that a uri occurring twice in the text is added only once.
            present.insert(p.uri);
            const QString fallback = p.server.isEmpty() ? QStringLiteral("WireGuard") : p.server;
            added.append(CustomConfig{newId(), p.name.isEmpty() ? fallback : p.name, p.uri,
                                      QDateTime::currentDateTime()});
            // These two describe the last config added, and are used only when it is the sole one.
            // Of three profiles with two already listed, the third gives count 1 and, if it has no
            // name, its id and its server as the suggestion.
            lastNamed = p.hasName && !p.name.isEmpty();
            lastFallback = fallback;
        }
        // Starts afresh, since an earlier run of edit may have met a different stored list.
        outcome = ImportOutcome{};
        outcome.count = int(added.size());
        if (added.size() == 1 && !lastNamed) {
            outcome.unnamedId = added.first().id;
            outcome.suggestedName = lastFallback;
        }
        if (added.isEmpty())
            return false;
        // Put in front as a block, keeping the order of the text: A and B imported into a list
        // with C give A, B, C.
        list = added + list;
        return true;
    };
    if (auto failure = co_await change(edit)) {
        // Drops the count and the id set by edit, which belong to configs that were not stored.
        outcome = ImportOutcome{};
        outcome.failure = std::move(failure);
    }
    co_return outcome;
}

QCoro::Task<int> ImportedConfigsController::importFromText(QString text)
{
    const ImportOutcome outcome = co_await importDetailed(std::move(text));
    co_return outcome.count;
}

QCoro::Task<std::optional<StoreError>> ImportedConfigsController::rename(QString id, QString remark)
{
    co_await ready();
    const auto edit = [&id, &remark](QList<CustomConfig> &list) {
        bool changed = false;
        for (CustomConfig &c : list) {
            if (c.id == id) {
                c.remark = remark;
                changed = true;
            }
        }
        return changed;
    };
    co_return co_await change(edit);
}

QCoro::Task<std::optional<StoreError>> ImportedConfigsController::updateUri(QString id, QString text)
{
    co_await ready();
    const QString uri = text.trimmed();
    const auto edit = [&id, &uri](QList<CustomConfig> &list) {
        bool changed = false;
        for (CustomConfig &c : list) {
            if (c.id == id) {
                c.uri = uri;
                changed = true;
            }
        }
        return changed;
    };
    co_return co_await change(edit);
}

QCoro::Task<std::optional<StoreError>> ImportedConfigsController::remove(QString id)
{
    co_await ready();
    const auto edit = [&id](QList<CustomConfig> &list) {
        return list.removeIf([&](const CustomConfig &c) { return c.id == id; }) > 0;
    };
    co_return co_await change(edit);
}

QCoro::Task<std::optional<StoreError>> ImportedConfigsController::reorder(int from, int to)
{
    co_await ready();
    // from is a place in m_state, not in the stored list; one out of range ends without a write
    // and without a failure.
    if (from < 0 || from >= m_state.size())
        co_return std::nullopt;
    // The config at that place in the list shown, wherever the stored list has it now.
    const QString id = m_state[from].id;
    const auto edit = [&id, to](QList<CustomConfig> &list) {
        const qsizetype at = std::find_if(list.cbegin(), list.cend(), [&](const CustomConfig &c) { return c.id == id; })
                             - list.cbegin();
        // The config is no longer in the stored list, so there is nothing to move.
        if (at >= list.size())
            return false;
        const CustomConfig moved = list.takeAt(at);
        // to counts places after the removal: moving 0 to 2 in A, B, C, D gives B, C, A, D. A
        // negative to means the front, one too large the end.
        list.insert(std::clamp<qsizetype>(to, 0, list.size()), moved);
        return true;
    };
    co_return co_await change(edit);
}

BackupMerge ImportedConfigsController::mergeBackup(QList<CustomConfig> &list, const OJson &items)
{
    BackupMerge merge;
    if (!items.is_array())
        return merge;
    QSet<QString> present, ids;
    for (const CustomConfig &c : std::as_const(list)) {
        present.insert(c.uri);
        ids.insert(c.id);
    }
    QList<CustomConfig> kept;
    for (const OJson &item : items) {
        if (!item.is_object())
            continue;
        const OJson &uri = jsonMember(item, "uri");
        // A missing or null uri is not reported: it passes here, reads as empty and is dropped
        // below. A number or an object is reported as skipped.
        if (!uri.is_string() && !uri.is_null()) {
            merge.skipped.append(BackupMerge::Skipped{QStringLiteral("config"), asString(jsonMember(item, "remark")),
                                  QStringLiteral("the config text is not a string")});
            continue;
        }
        CustomConfig c = CustomConfig::fromJson(item);
        // present also holds the uris taken from this backup so far, so the first of two items
        // with the same uri wins.
        if (c.uri.isEmpty() || present.contains(c.uri))
            continue;
        // Same id, another text: a different config, which must not share the id.
        while (ids.contains(c.id))
            c.id = newId();
        present.insert(c.uri);
        ids.insert(c.id);
        kept.append(std::move(c));
    }
    merge.added = int(kept.size());
    if (!kept.isEmpty())
        list = kept + list;
    return merge;
}

// items is held by reference across the waits, so the caller must keep it alive until the task has
// finished.
QCoro::Task<BackupMerge> ImportedConfigsController::importBackup(const OJson &items)
{
    co_await ready();
    BackupMerge merge;
    if (!items.is_array())
        co_return merge;
    const auto edit = [&items, &merge](QList<CustomConfig> &list) {
        // Assigned, not added to, so that a second run of edit does not count or report items
        // twice.
        merge = mergeBackup(list, items);
        return merge.added > 0;
    };
    if (auto failure = co_await change(edit)) {
        // Nothing was stored, so nothing was added; the skipped items are still reported.
        merge.added = 0;
        merge.failure = std::move(failure);
    }
    co_return merge;
}

} // namespace zelvo
