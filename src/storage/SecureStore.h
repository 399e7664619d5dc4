#pragma once

#include <QString>
#include <QCoro/QCoroTask>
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

    virtual ~SecureStore() = default;
    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    virtual QCoro::Task<Status> write(QString key, QString value) = 0;
    virtual QCoro::Task<Status> remove(QString key) = 0;
};

} // namespace zelvo
