#pragma once

// The list records of the library ({"items": [...]}) as stored: changes are made to the list as
// it is in the store at the moment of writing (another process sharing the data directory may
// have changed it), and items this version cannot read are kept as they were stored.

#include "library/TextBuffers.h"
#include "storage/StoreError.h"
#include "util/Json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zelvo {

class AppStorage;

template<typename Record>
struct StoredList {
    QList<Record> records;                       // the items that could be read, in order
    QList<std::pair<qsizetype, OJson>> kept;     // the others as stored, with their places

    template<typename ReadItem>
    static StoredList read(const OJson &items, ReadItem readItem)
    {
        StoredList list;
        if (!items.is_array())
            return list;
        qsizetype at = 0;
        for (const OJson &item : items) {
            if (std::optional<Record> r = readItem(item))
                list.records.append(std::move(*r));
            else
                list.kept.append(std::pair<qsizetype, OJson>(at, item));
            ++at;
        }
        return list;
    }

    // The records as JSON, with the kept items back at their places (or at the end when the
    // list became shorter).
    OJson items() const
    {
        OJson out = OJson::array();
        for (const Record &r : records)
            out.push_back(r.toJson());
        for (const auto &[at, raw] : kept) {
            const auto place = std::min<std::size_t>(std::size_t(at), out.size());
            out.insert(out.begin() + std::ptrdiff_t(place), raw);
        }
        return out;
    }
};

// How the items of a list are written as text, and whether an item reads back as the record it
// was written from. This default goes through the record's toJson and fromJson; a record with a
// large member may keep the text of that member between writes.
template<typename Record>
class StoredItemTexts
{
public:
    virtual ~StoredItemTexts() = default;
    // Appends dumpJson(record.toJson()); readsBack tells whether Record::fromJson of it gives the
    // record again (left as it is when it does).
    virtual void append(QString &out, const Record &record, bool &readsBack)
    {
        const OJson json = record.toJson();
        if (!(Record::fromJson(json) == record))
            readsBack = false;
        out += dumpJson(json);
    }
    // The records written last; what is kept for others may be let go.
    virtual void written(const QList<Record> &) {}
};

// What a controller knows of the text of its list record as it last read or wrote it: the
// records that text holds. While the store still holds that text, a reload takes the records
// without reading the text again, and a change writes the new text from the records, writing
// again only what changed (through StoredItemTexts). Only a text that reads the same every time
// is remembered: a record of "items" alone, every item readable and read alike each time
// (readsAlike: no id or time made up while reading).
template<typename Record>
class StoredListMemo
{
public:
    using ReadsAlike = std::function<bool(const OJson &item)>;

    StoredListMemo(ReadsAlike readsAlike, std::unique_ptr<StoredItemTexts<Record>> texts = {})
        : m_readsAlike(std::move(readsAlike))
        , m_texts(texts ? std::move(texts) : std::make_unique<StoredItemTexts<Record>>())
    {
    }

    // The records of the text when it is the text remembered.
    std::optional<QList<Record>> recordsOf(const QString &text) const
    {
        if (!m_text || !(m_text->isSharedWith(text) || *m_text == text))
            return std::nullopt;
        return m_records;
    }

    // After reading the record (an object) from text into list.
    void read(const QString &text, const OJson &record, const StoredList<Record> &list)
    {
        m_text.reset();
        if (!list.kept.isEmpty() || !itemsOnly(record))
            return;
        const auto items = record.find("items");
        if (items != record.end() && items->is_array()) {
            for (const OJson &item : *items) {
                if (!m_readsAlike(item))
                    return;
            }
        }
        m_text = text;
        m_records = list.records;
    }

    // The text of a record holding only these records as items: the text dumpJson gives for
    // {"items": [record.toJson()...]}. Remembered with the records when every item reads back
    // as its record.
    QString write(const QList<Record> &records)
    {
        bool readsBack = true;
        // Room as for the last text, in the memory of an earlier large text when one is spare.
        const qsizetype last = m_text ? m_text->size() : m_lastSize;
        QString out = TextBuffers::shared().take(last + last / 8 + 64);
        out += QStringLiteral("{\"items\":[");
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            m_texts->append(out, records[i], readsBack);
        }
        out += QStringLiteral("]}");
        m_lastSize = out.size();
        TextBuffers::shared().keep(out);
        m_texts->written(records);
        m_text.reset();
        if (readsBack) {
            m_text = out;
            m_records = records;
        }
        return out;
    }

    // Whether a record read from the store is written back by write(): an object of "items" alone
    // (or of nothing yet).
    static bool itemsOnly(const OJson &record)
    {
        return record.is_object() && (record.empty() || (record.size() == 1 && record.contains("items")));
    }

private:
    ReadsAlike m_readsAlike;
    std::unique_ptr<StoredItemTexts<Record>> m_texts;
    std::optional<QString> m_text;
    QList<Record> m_records;
    qsizetype m_lastSize = 0;
};

// The items stored under key; unreadable tells that a record is stored but cannot be read at all.
struct StoredItems {
    OJson items = OJson::array();
    bool unreadable = false;
};
QCoro::Task<StoredItems> readStoredItems(AppStorage *storage, QString key);
// The text stored under key (AppStorage::read).
QCoro::Task<std::optional<QString>> readStoredText(AppStorage *storage, QString key);

// The record under key as an object whose "items" (when present) is a list, read from its stored
// text; unreadable (with a log line) when a text is stored that is no such object.
struct StoredRecord {
    OJson record = OJson::object();
    bool unreadable = false;
};
StoredRecord storedRecord(const QString &key, const std::optional<QString> &text);

// The list stored under key, read with readItem; through the memo when it knows the text. (The
// memo is shared: a store may run a change after its controller is gone.)
template<typename Record, typename ReadItem>
QCoro::Task<StoredList<Record>> readStoredList(AppStorage *storage, QString key, ReadItem readItem,
                                               std::shared_ptr<StoredListMemo<Record>> memo)
{
    const std::optional<QString> text = co_await readStoredText(storage, key);
    StoredList<Record> list;
    if (!text)
        co_return list;
    if (memo) {
        if (std::optional<QList<Record>> known = memo->recordsOf(*text)) {
            list.records = std::move(*known);
            co_return list;
        }
    }
    const StoredRecord stored = storedRecord(key, text);
    if (stored.unreadable)
        co_return list;
    const auto items = stored.record.find("items");
    list = StoredList<Record>::read(items == stored.record.end() ? OJson() : *items, readItem);
    if (memo)
        memo->read(*text, stored.record, list);
    co_return list;
}

// The new items from the current ones; nothing leaves the record as it is. Runs synchronously,
// possibly more than once: only its last run counts.
using ItemsChange = std::function<std::optional<OJson>(const OJson &items)>;

// Replaces the items of the record under key by change(items as stored now). A record that
// cannot be read at all is first kept under "<key>.unreadable-<UTC time>" (with a log line), and
// the change then starts from an empty list. The store's failure, or nothing when stored.
QCoro::Task<std::optional<StoreError>> updateStoredItems(AppStorage *storage, QString key, ItemsChange change);

// The lower level of updateStoredItems: the new text of the record from the record as stored now
// (an object whose "items", when present, is a list; empty when nothing is stored), nothing to
// leave it as it is. `quick`, when given, is asked first with the stored text: a value when it
// made the change without the text being read as JSON (the new text, or nothing for no change).
using RecordChange = std::function<std::optional<QString>(OJson record)>;
using QuickChange = std::function<std::optional<std::optional<QString>>(const QString &text)>;
QCoro::Task<std::optional<StoreError>> updateStoredRecord(AppStorage *storage, QString key, QuickChange quick,
                                                          RecordChange change);

// The records an edit of a stored list produced, or the store's failure (records then empty).
template<typename Record>
struct StoredEdit {
    QList<Record> records;
    std::optional<StoreError> failure;
};

// Applies edit to the list as it is in the store now (without a store, to current) and stores
// the result when edit reports a change; gives the records edit produced, or the store's failure
// when they could not be stored. With a memo that knows the stored text, the text is neither read
// again nor written again item by item.
template<typename Record, typename ReadItem>
QCoro::Task<StoredEdit<Record>> editStoredList(AppStorage *storage, QString key, QList<Record> current,
                                          std::function<bool(QList<Record> &)> edit, ReadItem readItem,
                                          std::shared_ptr<StoredListMemo<Record>> memo = {})
{
    StoredEdit<Record> out;
    if (!storage) {
        edit(current);
        out.records = std::move(current);
        co_return out;
    }
    QList<Record> next;
    QuickChange quick;
    if (memo) {
        quick = [&next, &edit, memo](const QString &text) -> std::optional<std::optional<QString>> {
            std::optional<QList<Record>> known = memo->recordsOf(text);
            if (!known)
                return std::nullopt;
            const bool changed = edit(*known);
            next = *known;
            if (!changed)
                return std::optional<QString>();
            return std::optional<QString>(memo->write(next));
        };
    }
    const RecordChange change = [&next, &edit, &readItem, memo](OJson record) -> std::optional<QString> {
        const auto items = record.find("items");
        StoredList<Record> list = StoredList<Record>::read(items == record.end() ? OJson() : *items, readItem);
        const bool changed = edit(list.records);
        next = list.records;
        if (!changed)
            return std::nullopt;
        // The same text either way; through the memo it is also remembered.
        if (memo && list.kept.isEmpty() && StoredListMemo<Record>::itemsOnly(record))
            return memo->write(list.records);
        record["items"] = list.items();
        return dumpJson(record);
    };
    out.failure = co_await updateStoredRecord(storage, std::move(key), std::move(quick), change);
    if (!out.failure)
        out.records = std::move(next);
    co_return out;
}

} // namespace zelvo
