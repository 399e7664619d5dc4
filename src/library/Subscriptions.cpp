/*
 * Keeps the list of subscriptions in memory and in storage, fills it from downloaded config lists
 * and merges in backups. The operations that change it wait for the first load, then hand an edit
 * function to change(), which runs it on the stored list and replaces m_state once the store has
 * succeeded. add and refresh download through fetch() first and edit afterwards, so the edit meets
 * the list as it is when the reply is there. An edit that returns false is not a store failure, so
 * callers carry its reason out in captured variables such as overCap. m_memo, shared by reads and
 * writes, holds a SubscriptionTexts that reuses JSON made for an earlier write.
 */
#include "library/Subscriptions.h"

#include "library/StoredList.h"
#include "library/TextBuffers.h"
#include "profiles/ConfigParser.h"
#include "storage/AppStorage.h"
#include "util/Log.h"

#include <QSet>
#include <QUrl>
#include <QCoro/QCoroSignal>
#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

// An unset count is written as null, which fromJson accepts and reads back as unset.
OJson countJson(const std::optional<qint64> &v) { return v ? OJson(*v) : OJson(); }

} // namespace

// Built anew on each call, in the order of configUris, so a position here is also the index that
// updateConfigUri takes.
QList<ConfigEntry> Subscription::entries() const
{
    QList<ConfigEntry> out;
    out.reserve(configUris.size());
    for (const QString &text : configUris)
        out.append(ConfigEntry(ConfigEntry::remarkFromUri(text), text));
    return out;
}

// configUris must not become the first member: SubscriptionTexts finds its empty list by a pattern
// that starts with the comma before the name. A member added here has to be read in fromJson too,
// or the read-back comparison in append() fails for records that set it.
OJson Subscription::toJson() const
{
    OJson j = OJson::object();
    j["id"] = toStd(id);
    j["name"] = toStd(name);
    j["url"] = toStd(url);
    j["updatedAt"] = updatedAt ? OJson(toStd(isoLocal(*updatedAt))) : OJson();
    OJson uris = OJson::array();
    for (const QString &u : configUris)
        uris.push_back(toStd(u));
    j["configUris"] = std::move(uris);
    j["usedBytes"] = countJson(usedBytes);
    j["totalBytes"] = countJson(totalBytes);
    j["expireEpoch"] = countJson(expireEpoch);
    return j;
}

std::optional<Subscription> Subscription::fromJson(const OJson &map)
{
    Subscription s;
    s.id = asString(jsonMember(map, "id"));
    // The made-up id differs from one read to the next, which is why readsAlike tells such items
    // apart.
    if (s.id.isEmpty())
        s.id = newId();
    s.name = asString(jsonMember(map, "name"));
    s.url = asString(jsonMember(map, "url"));
    s.updatedAt = asDate(jsonMember(map, "updatedAt"));
    const OJson &uris = jsonMember(map, "configUris");
    // Anything but an array leaves the list empty and does not reject the item.
    if (uris.is_array()) {
        s.configUris.reserve(qsizetype(uris.size()));
        for (const OJson &u : uris)
            s.configUris.append(asString(u));
    }
    // One flag serves all three counts, so a single bad one rejects the whole item; reload then
    // reports it as kept in storage.
    bool ok = true;
    s.usedBytes = asCount(jsonMember(map, "usedBytes"), ok);
    s.totalBytes = asCount(jsonMember(map, "totalBytes"), ok);
    s.expireEpoch = asCount(jsonMember(map, "expireEpoch"), ok);
    if (!ok)
        return std::nullopt;
    return s;
}

namespace {
std::optional<Subscription> readStored(const OJson &item)
{
    if (!item.is_object())
        return std::nullopt;
    return Subscription::fromJson(item);
}

// Reading makes up an id for an item without one.
bool readsAlike(const OJson &item) { return !asString(jsonMember(item, "id")).isEmpty(); }

// The texts of stored subscriptions. Nearly all of one is its list of config texts, which a
// refresh of another subscription leaves as it is: the JSON of each subscription's list is kept
// from one write to the next while the list stays the same.
class SubscriptionTexts final : public StoredItemTexts<Subscription>
{
public:
    // Joins two cached pieces, the record without its configs and the JSON of its config list,
    // into the text of one subscription. readsBack is only ever cleared here, so a false left by
    // an earlier item survives.
    void append(QString &out, const Subscription &s, bool &readsBack) override
    {
        // The other members through the tree, with an empty list in place of the config texts;
        // kept while they stay the same, as they do for every subscription but the one refreshed.
        Subscription rest = s;
        // With the list emptied, the comparison with the cached record below does not go through
        // up to 100000 texts.
        rest.configUris.clear();
        // The time is written in local time: a change of the zone's offset changes its text.
        const int offset = rest.updatedAt ? rest.updatedAt->toLocalTime().offsetFromUtc() : 0;
        Rest &known = m_rests[s.id];
        if (!known.valid || known.offset != offset || !(known.rest == rest)) {
            const OJson json = rest.toJson();
            // Compares the record with what a later read would make of its JSON. A record with an
            // empty id fails, for one, because fromJson gives it a new id.
            known.readsBack = Subscription::fromJson(json) == rest;
            known.text = dumpJson(json);
            known.at = known.text.indexOf(kEmptyList); // member names only occur unescaped
            // Moved only now: the JSON and the comparison above still need rest.
            known.rest = std::move(rest);
            known.offset = offset;
            known.valid = known.readsBack; // an item read with a made-up id is worked out each time
        }
        if (!known.readsBack)
            readsBack = false;
        const QString &restText = known.text;
        const qsizetype at = known.at;
        const qsizetype emptyListSize = kEmptyList.size();
        // A separate hash from m_rests on purpose: an insertion here may move the entries of
        // m_uris, but leaves the references into m_rests taken above valid.
        Uris &uris = m_uris[s.id];
        // A fresh entry has an empty list and so equals a subscription without configs. The check
        // for an empty text makes that case build its "[]" rather than append nothing.
        if (uris.list == s.configUris && !uris.text.isEmpty()) {
            uris.list = s.configUris; // the same texts: later comparisons find them shared
        } else {
            uris.list = s.configUris;
            uris.text = QStringLiteral("[");
            // Set again for each rebuild, since the previous list may have cleared it.
            uris.readBack = true;
            for (qsizetype i = 0; i < s.configUris.size(); ++i) {
                if (i > 0)
                    uris.text += QLatin1Char(',');
                if (!appendJsonString(uris.text, s.configUris[i])) {
                    uris.text += dumpJson(OJson(toStd(s.configUris[i])));
                    uris.readBack = false; // the text changes on its way through UTF-8
                }
            }
            uris.text += QLatin1Char(']');
        }
        if (!uris.readBack)
            readsBack = false;
        // Cuts out the two characters "[]" and puts the real list in their place. The pattern is
        // 16 characters long, so with at = 100 the first 114 characters are copied, up to and
        // including the colon, then the list, then everything from position 116.
        out += QStringView(restText).first(at + emptyListSize - 2);
        out += uris.text;
        out += QStringView(restText).sliced(at + emptyListSize);
    }
    // Forgets the pieces of subscriptions that are no longer in the list, so that a removed one
    // does not hold on to its config texts.
    void written(const QList<Subscription> &list) override
    {
        QSet<QString> ids;
        for (const Subscription &s : list)
            ids.insert(s.id);
        m_uris.removeIf([&ids](QHash<QString, Uris>::iterator it) { return !ids.contains(it.key()); });
        m_rests.removeIf([&ids](QHash<QString, Rest>::iterator it) { return !ids.contains(it.key()); });
    }

private:
    // Has to match what dumpJson writes character for character, without spaces; append() uses the
    // position found without checking for a miss.
    static inline const QString kEmptyList = QStringLiteral(",\"configUris\":[]");
    struct Rest {
        Subscription rest; // without its config texts
        int offset = 0;    // of local time from UTC when the text was made
        QString text;      // its JSON
        qsizetype at = -1; // where the empty list of config texts is in it
        bool readsBack = true;
        bool valid = false;
    };
    // The id only finds the entry. Its content is compared before it is used again, so an outdated
    // entry costs a rebuild and does not give a wrong text.
    QHash<QString, Rest> m_rests;
    struct Uris {
        QStringList list;
        QString text; // its JSON
        bool readBack = true;
    };
    QHash<QString, Uris> m_uris;
};

// An empty except leaves nothing out and counts the whole list.
qsizetype configCount(const QList<Subscription> &list, const QString &except = {})
{
    qsizetype n = 0;
    for (const Subscription &s : list) {
        if (except.isEmpty() || s.id != except)
            n += s.configUris.size();
    }
    return n;
}

QString overallCapError()
{
    return QStringLiteral("the subscriptions together would hold more than %1 configs").arg(SubscriptionsController::kMaxTotalConfigs);
}

// An address without a scheme, such as "example.com/list", has an empty one and gives false.
bool isWebAddress(const QString &url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
} // namespace

SubscriptionsController::SubscriptionsController(AppStorage *storage, const SubscriptionClient *client, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_client(client)
    , m_memo(std::make_shared<StoredListMemo<Subscription>>(readsAlike, std::make_unique<SubscriptionTexts>()))
{
    load();
}

SubscriptionsController::~SubscriptionsController() = default;

// m_ready is set after reload() because reload() tells the first load from later ones by it: the
// first one logs and publishes even an empty list. Listeners therefore get stateChanged before
// readyChanged.
QCoro::Task<> SubscriptionsController::load()
{
    co_await reload();
    m_ready = true;
    Q_EMIT readyChanged();
}

QCoro::Task<> SubscriptionsController::reload()
{
    // The controller may be deleted while the read is suspended. self is then null, and no member
    // may be touched after that point.
    QPointer<SubscriptionsController> self(this);
    StoredList<Subscription> loaded;
    if (m_storage) {
        loaded = co_await readStoredList<Subscription>(m_storage, QString::fromLatin1(StorageKeys::subscriptions),
                                                       readStored, m_memo);
        if (!self)
            co_return;
    }
    if (!m_ready) {
        // What could be read is used; an item that cannot be read stays in storage as it is.
        if (!loaded.kept.isEmpty())
            logLine(QStringLiteral("[subs] restore FAILED for %1 stored subscription(s), kept as stored: a usage value is not a number")
                        .arg(loaded.kept.size()));
        logLine(QStringLiteral("[subs] restored %1 subscription(s) from storage").arg(loaded.records.size()));
    } else if (loaded.records == m_state) {
        // Nothing differs from the list already published, so views are not made to rebuild.
        co_return;
    }
    m_state = std::move(loaded.records);
    Q_EMIT stateChanged();
}

// Returns without suspending once the list is loaded; before that, waiters resume when load()
// emits readyChanged.
QCoro::Task<> SubscriptionsController::ready()
{
    if (!m_ready)
        co_await qCoro(this, &SubscriptionsController::readyChanged);
}

// m_state is replaced only after a successful store, so memory does not run ahead of storage. The
// signal goes out on each call without a failure, even when edit returned false.
QCoro::Task<std::optional<StoreError>> SubscriptionsController::change(std::function<bool(QList<Subscription> &)> edit)
{
    QPointer<SubscriptionsController> self(this);
    const QString key = QString::fromLatin1(StorageKeys::subscriptions);
    StoredEdit<Subscription> next = co_await editStoredList<Subscription>(m_storage, key, m_state, std::move(edit), readStored, m_memo);
    // With the controller gone, the store's result is still passed on, but there is no list left
    // to update.
    if (!self || next.failure)
        co_return next.failure;
    m_state = std::move(next.records);
    Q_EMIT stateChanged();
    co_return std::nullopt;
}

QCoro::Task<Outcome<SubscriptionsController::Fetched>> SubscriptionsController::fetch(QString url) const
{
    // No member is used after this await, so fetch itself needs no check that the controller still
    // exists; add and refresh make that check on their own behalf.
    const SubscriptionResponse response = co_await m_client->get(QUrl(url));
    if (!response.error.isEmpty())
        co_return Outcome<Fetched>::failure(response.error);
    if (response.status < 200 || response.status > 299)
        co_return Outcome<Fetched>::failure(QStringLiteral("HTTP %1").arg(response.status));
    if (response.userinfoRepeated)
        co_return Outcome<Fetched>::failure(QStringLiteral("more than one subscription-userinfo header"));
    Fetched fetched;
    const QString body = TextBuffers::downloads().fromUtf8(response.body);
    fetched.uris = ConfigParser::subscriptionTexts(body, kMaxConfigs);
    // A config that is the whole body holds the pool's memory, which is often far larger than
    // itself: it gets its own.
    for (QString &uri : fetched.uris) {
        // Building from pointer and size copies the characters, where a plain assignment would
        // share them again. While a stored text shared the buffer, TextBuffers::take would pass it
        // over as not detached.
        if (uri.isSharedWith(body))
            uri = QString(uri.constData(), uri.size());
    }
    // Exactly 100000 configs pass and 100001 fail; the list is refused whole rather than cut
    // short.
    if (fetched.uris.size() > kMaxConfigs)
        co_return Outcome<Fetched>::failure(QStringLiteral("the subscription holds more than %1 configs").arg(kMaxConfigs));
    // Without the header userinfo stays unset, which refresh treats differently from a header that
    // lacks single values.
    if (response.userinfo)
        fetched.userinfo = SubscriptionUserinfo::parse(QString::fromUtf8(*response.userinfo));
    co_return Outcome<Fetched>::success(std::move(fetched));
}

QCoro::Task<Outcome<Subscription>> SubscriptionsController::add(QString name, QString url)
{
    QPointer<SubscriptionsController> self(this);
    co_await ready();
    const QString trimmedUrl = url.trimmed();
    auto fetched = co_await fetch(trimmedUrl);
    if (!self)
        co_return Outcome<Subscription>::failure(QStringLiteral("cancelled"));
    if (!fetched.ok())
        co_return Outcome<Subscription>::failure(fetched.error);
    Subscription s;
    s.id = newId();
    s.name = name.trimmed();
    s.url = trimmedUrl;
    s.configUris = fetched.value->uris;
    s.updatedAt = QDateTime::currentDateTime();
    if (const auto &info = fetched.value->userinfo) {
        s.usedBytes = info->used;
        s.totalBytes = info->total;
        s.expireEpoch = info->expire;
    }
    bool overCap = false;
    // change() may run this more than once, so overCap is assigned on each run. With 199990
    // configs stored, 10 new ones reach 200000 and fit, while 11 are refused.
    const auto edit = [&s, &overCap](QList<Subscription> &list) {
        overCap = configCount(list) + s.configUris.size() > kMaxTotalConfigs;
        if (overCap)
            return false;
        list.prepend(s);
        return true;
    };
    if (auto failure = co_await change(edit))
        co_return Outcome<Subscription>::failure(failure->text());
    // The refusal made edit return false, which change() does not report as a failure, so it has
    // to be asked for separately.
    if (overCap)
        co_return Outcome<Subscription>::failure(overallCapError());
    co_return Outcome<Subscription>::success(std::move(s));
}

QCoro::Task<Outcome<Subscription>> SubscriptionsController::refresh(QString id)
{
    QPointer<SubscriptionsController> self(this);
    co_await ready();
    const auto known = std::find_if(m_state.cbegin(), m_state.cend(), [&](const Subscription &s) { return s.id == id; });
    if (known == m_state.cend())
        co_return Outcome<Subscription>::failure(QStringLiteral("subscription not found"));
    // Copied before the fetch: m_state may be replaced meanwhile, which would leave the iterator
    // known dangling.
    const QString url = known->url;
    auto fetched = co_await fetch(url);
    if (!self)
        co_return Outcome<Subscription>::failure(QStringLiteral("cancelled"));
    // Ends a failed refresh with the refreshFailed signal, if the controller still exists. An
    // unknown id and a cancelled fetch return without it.
    const auto failed = [&self, &id](const QString &error) {
        if (self)
            Q_EMIT self->refreshFailed(id, error);
        return Outcome<Subscription>::failure(error);
    };
    if (!fetched.ok())
        co_return failed(fetched.error);
    // A complete reply without a single config (a captive portal's page, an empty body, an error
    // text sent as a success) is not the provider's list: the configs known so far stay.
    if (fetched.value->uris.isEmpty()) {
        logLine(QStringLiteral("[subs] refresh failed: no configs in the reply"));
        co_return failed(QStringLiteral("no configs in the reply"));
    }
    // Applied to the list as it is now: it may have changed during the fetch.
    std::optional<Subscription> updated;
    bool overCap = false;
    const Fetched &got = *fetched.value;
    const auto edit = [&id, &got, &updated, &overCap](QList<Subscription> &list) {
        // A repeated run starts clean, so a result from an earlier attempt that was not stored
        // cannot be returned.
        updated.reset();
        overCap = false;
        for (Subscription &s : list) {
            if (s.id != id)
                continue;
            // The subscription's own old configs are left out, as the new ones replace them. With
            // 150000 in the others, going from 60000 to 50000 gives exactly 200000 and passes;
            // counting the old ones too would give 260000 and refuse it.
            if (configCount(list, id) + got.uris.size() > kMaxTotalConfigs) {
                overCap = true;
                return false;
            }
            // Texts the same as those stored are kept as they are: whoever shares them finds them
            // unchanged without comparing them one by one.
            if (s.configUris != got.uris)
                s.configUris = got.uris;
            s.updatedAt = QDateTime::currentDateTime();
            if (const auto &info = got.userinfo) {
                // A value that the header leaves out keeps its stored number.
                if (info->used)
                    s.usedBytes = info->used;
                if (info->total)
                    s.totalBytes = info->total;
                if (info->expire)
                    s.expireEpoch = info->expire;
            } else {
                // No header at all means that the old numbers no longer have a source, so all
                // three are cleared.
                s.usedBytes.reset();
                s.totalBytes.reset();
                s.expireEpoch.reset();
            }
            updated = s;
            return true;
        }
        return false;
    };
    if (auto failure = co_await change(edit))
        co_return failed(failure->text());
    if (overCap) {
        logLine(QStringLiteral("[subs] refresh failed: over the overall cap on configs"));
        co_return failed(overallCapError());
    }
    // No run of edit found the id: the subscription was removed while the fetch was under way.
    if (!updated)
        co_return Outcome<Subscription>::failure(QStringLiteral("subscription not found"));
    co_return Outcome<Subscription>::success(std::move(*updated));
}

// An unknown id makes edit return false, which the caller sees as no failure.
QCoro::Task<std::optional<StoreError>> SubscriptionsController::remove(QString id)
{
    co_await ready();
    const auto edit = [&id](QList<Subscription> &list) {
        return list.removeIf([&](const Subscription &s) { return s.id == id; }) > 0;
    };
    co_return co_await change(edit);
}

// The name is stored as given, without the trimming that add does. A match counts as a change even
// when the name is the same.
QCoro::Task<std::optional<StoreError>> SubscriptionsController::rename(QString id, QString name)
{
    co_await ready();
    const auto edit = [&id, &name](QList<Subscription> &list) {
        bool changed = false;
        for (Subscription &s : list) {
            if (s.id == id) {
                s.name = name;
                changed = true;
            }
        }
        return changed;
    };
    co_return co_await change(edit);
}

// The new address is stored before it is fetched. If the refresh then fails, the address stays
// changed and the old configs remain beside it.
QCoro::Task<Outcome<Subscription>> SubscriptionsController::updateUrl(QString id, QString url)
{
    co_await ready();
    const QString trimmed = url.trimmed();
    bool found = false;
    const auto edit = [&id, &trimmed, &found](QList<Subscription> &list) {
        found = false;
        for (Subscription &s : list) {
            if (s.id == id) {
                s.url = trimmed;
                found = true;
                break;
            }
        }
        return found;
    };
    if (auto failure = co_await change(edit))
        co_return Outcome<Subscription>::failure(failure->text());
    if (!found)
        co_return Outcome<Subscription>::failure(QStringLiteral("subscription not found"));
    co_return co_await refresh(id);
}

// The text is trimmed but not parsed. It lasts until a refresh brings a list that differs from the
// stored one, which then replaces all the texts.
QCoro::Task<std::optional<StoreError>> SubscriptionsController::updateConfigUri(QString id, int index, QString text)
{
    co_await ready();
    const QString uri = text.trimmed();
    const auto edit = [&id, index, &uri](QList<Subscription> &list) {
        for (Subscription &s : list) {
            if (s.id != id)
                continue;
            // Checked against the list being edited, which a refresh may have shortened since the
            // caller chose the index. Out of range changes nothing and reports no failure.
            if (index < 0 || index >= s.configUris.size())
                return false;
            s.configUris[index] = uri;
            return true;
        }
        return false;
    };
    co_return co_await change(edit);
}

// Addresses are compared as exact text. Entries that are not objects, cannot be read, have no
// address or repeat a known one are dropped without a note; only those with another kind of
// address are listed in skipped.
BackupMerge SubscriptionsController::mergeBackup(QList<Subscription> &list, const OJson &items)
{
    BackupMerge merge;
    if (!items.is_array())
        return merge;
    QSet<QString> present, ids;
    for (const Subscription &s : std::as_const(list)) {
        present.insert(s.url);
        ids.insert(s.id);
    }
    QList<Subscription> kept;
    for (const OJson &item : items) {
        if (!item.is_object())
            continue;
        auto s = Subscription::fromJson(item);
        if (!s || s->url.isEmpty() || present.contains(s->url))
            continue;
        // Only web addresses are fetched; anything else in a backup is left out.
        if (!isWebAddress(s->url)) {
            merge.skipped.append(BackupMerge::Skipped{QStringLiteral("subscription"), s->name,
                                  QStringLiteral("the address is not an http or https address")});
            continue;
        }
        // Edits and cached texts find a subscription by its id, so two must not share one. Ids
        // taken by earlier entries of the same backup count too.
        while (ids.contains(s->id))
            s->id = newId();
        // Recording the address at once makes the first of several equal entries in the backup
        // win.
        present.insert(s->url);
        ids.insert(s->id);
        kept.append(std::move(*s));
    }
    merge.added = int(kept.size());
    // The backup's entries keep their own order in front of the existing ones.
    if (!kept.isEmpty())
        list = kept + list;
    return merge;
}

// items is held by reference while the task is suspended, so the caller has to keep it alive until
// the task ends.
QCoro::Task<BackupMerge> SubscriptionsController::importBackup(const OJson &items)
{
    co_await ready();
    BackupMerge merge;
    if (!items.is_array())
        co_return merge;
    const auto edit = [&items, &merge](QList<Subscription> &list) {
        // Assigned whole on each run, so a repeated edit does not count entries twice. When
        // nothing is added the edit returns false, yet the skipped entries still reach the caller.
        merge = mergeBackup(list, items);
        return merge.added > 0;
    };
    if (auto failure = co_await change(edit)) {
        // Nothing was stored, so nothing counts as added; the list of skipped entries stays.
        merge.added = 0;
        merge.failure = std::move(failure);
    }
    co_return merge;
}

} // namespace zelvo
