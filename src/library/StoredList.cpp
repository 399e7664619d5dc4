/*
 * Reads and changes JSON list records through the store's coroutines. Reading and changing both
 * rely on listRecord to decide whether a text is usable, so they agree on what counts as
 * unreadable. An item change is wrapped as a record change and runs inside the store's update. A
 * text that fails the test is first copied under another key, and only a further attempt may
 * replace it.
 */
#include "library/StoredList.h"

#include "library/LibraryJson.h"
#include "storage/AppStorage.h"
#include "util/JsonRead.h"
#include "util/Log.h"

#include <QDateTime>

namespace zelvo {

namespace {

// The record as an object whose "items" (when present) is a list; nothing when it is not one.
std::optional<OJson> listRecord(const QString &text)
{
    JsonRead read = readJsonText(QStringView(text));
    if (!read.value || !read.value->is_object())
        return std::nullopt;
    // A missing member and an explicit null look the same here, so {} and {"items":null} both
    // pass, while {"items":5} is refused.
    const OJson &items = jsonMember(*read.value, "items");
    if (!items.is_null() && !items.is_array())
        return std::nullopt;
    return std::move(read.value);
}

} // namespace

StoredRecord storedRecord(const QString &key, const std::optional<QString> &text)
{
    StoredRecord out;
    if (!text)
        return out;
    std::optional<OJson> record = listRecord(*text);
    if (!record) {
        logLine(QStringLiteral("[storage] the record %1 cannot be read; it is kept as stored").arg(key));
        out.unreadable = true;
        return out;
    }
    out.record = std::move(*record);
    return out;
}

QCoro::Task<std::optional<QString>> readStoredText(AppStorage *storage, QString key)
{
    co_return co_await storage->read(std::move(key));
}

QCoro::Task<StoredItems> readStoredItems(AppStorage *storage, QString key)
{
    StoredItems out;
    const std::optional<QString> text = co_await storage->read(key);
    const StoredRecord stored = storedRecord(key, text);
    out.unreadable = stored.unreadable;
    const OJson &items = jsonMember(stored.record, "items");
    if (items.is_array())
        out.items = items;
    co_return out;
}

QCoro::Task<std::optional<StoreError>> updateStoredRecord(AppStorage *storage, QString key, QuickChange quick,
                                                          RecordChange change)
{
    std::optional<QString> setAside; // a text already kept under another key, which may be replaced
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::optional<QString> unreadable;
        const AppStorage::Change apply = [&](const std::optional<QString> &current) -> std::optional<QString> {
            // The store may run this more than once, so a mark left by an earlier run must not
            // outlive a later run that found a readable text.
            unreadable.reset();
            OJson record = OJson::object();
            // Only the exact text already set aside is treated as an empty record. If the first
            // attempt keeps "abc" and the second still finds "abc", the change starts from {}; if
            // it finds another unreadable text instead, that one is set aside too. After three
            // such attempts the caller gets Busy.
            if (current && current != setAside) {
                if (quick) {
                    if (std::optional<std::optional<QString>> done = quick(*current))
                        return *done;
                }
                std::optional<OJson> read = listRecord(*current);
                if (!read) {
                    unreadable = *current;
                    return std::nullopt;
                }
                record = std::move(*read);
            }
            return change(std::move(record));
        };
        std::optional<StoreError> failure = co_await storage->update(key, apply);
        if (!unreadable || failure)
            co_return failure;
        const QString aside = key + QStringLiteral(".unreadable-")
                              + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
        // The record is replaced only once it is kept: a failure leaves both as they are.
        if (auto keptFailure = co_await storage->write(aside, *unreadable))
            co_return keptFailure;
        logLine(QStringLiteral("[storage] the record %1 cannot be read; kept it as %2 before writing a new one").arg(key, aside));
        setAside = unreadable;
    }
    const StoreError busy{StoreError::Kind::Busy, QStringLiteral("the record %1 kept changing while it was written").arg(key)};
    co_return busy;
}

QCoro::Task<std::optional<StoreError>> updateStoredItems(AppStorage *storage, QString key, ItemsChange change)
{
    const RecordChange apply = [&change](OJson record) -> std::optional<QString> {
        const OJson &items = jsonMember(record, "items");
        // A missing or null list reaches the change as an empty array, so it can iterate or append
        // without a check of its own.
        std::optional<OJson> next = change(items.is_array() ? items : OJson::array());
        if (!next)
            return std::nullopt;
        // Only this member is replaced, so other members of the stored object are written back
        // with it.
        record["items"] = std::move(*next);
        return dumpJson(record);
    };
    co_return co_await updateStoredRecord(storage, std::move(key), {}, apply);
}

} // namespace zelvo
