#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace zelvo {

// The platform's secure key/value store of texts as AppStorage sees it: read, write and delete,
// each of which may fail.
class SecureStore
{
public:
    struct ReadResult {
        bool ok = false;
        std::optional<QString> value;
        QString error;
    };
    struct Status {
        bool ok = false;
        QString error;
    };

    // The new value for a key from its current one; nothing leaves the key as it is.
    using Change = std::function<std::optional<QString>(const std::optional<QString> &current)>;

    virtual ~SecureStore() = default;
    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    virtual QCoro::Task<Status> write(QString key, QString value) = 0;
    virtual QCoro::Task<Status> remove(QString key) = 0;
    // Applies change to the key's current value and stores the result. A store shared between
    // processes does this under its lock, on the value as it is at that moment; this default
    // suits a store that only this process uses.
    virtual QCoro::Task<Status> update(QString key, Change change)
    {
        const ReadResult current = co_await read(key);
        if (!current.ok)
            co_return Status{false, current.error};
        const std::optional<QString> next = change(current.value);
        if (!next)
            co_return Status{true, {}};
        co_return co_await write(key, *next);
    }
};

} // namespace zelvo
