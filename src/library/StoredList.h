#pragma once

// The list records of the library ({"items": [...]}) as stored: changes are made to the list as
// it is in the store at the moment of writing (another process sharing the data directory may
// have changed it), and items this version cannot read are kept as they were stored.

#include "util/Json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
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

// The items stored under key; unreadable tells that a record is stored but cannot be read at all.
struct StoredItems {
    OJson items = OJson::array();
    bool unreadable = false;
};
QCoro::Task<StoredItems> readStoredItems(AppStorage *storage, QString key);

// The new items from the current ones; nothing leaves the record as it is. Runs synchronously,
// possibly more than once: only its last run counts.
using ItemsChange = std::function<std::optional<OJson>(const OJson &items)>;

// Replaces the items of the record under key by change(items as stored now). A record that
// cannot be read at all is first kept under "<key>.unreadable-<UTC time>" (with a log line), and
// the change then starts from an empty list. False when the store failed.
QCoro::Task<bool> updateStoredItems(AppStorage *storage, QString key, ItemsChange change);

// Applies edit to the list as it is in the store now (without a store, to current) and stores
// the result when edit reports a change; gives the records edit produced.
template<typename Record, typename ReadItem>
QCoro::Task<QList<Record>> editStoredList(AppStorage *storage, QString key, QList<Record> current,
                                          std::function<bool(QList<Record> &)> edit, ReadItem readItem)
{
    if (!storage) {
        edit(current);
        co_return current;
    }
    QList<Record> next;
    const ItemsChange apply = [&next, &edit, &readItem](const OJson &items) -> std::optional<OJson> {
        StoredList<Record> list = StoredList<Record>::read(items, readItem);
        const bool changed = edit(list.records);
        next = list.records;
        if (!changed)
            return std::nullopt;
        return list.items();
    };
    co_await updateStoredItems(storage, std::move(key), apply);
    co_return next;
}

} // namespace zelvo
