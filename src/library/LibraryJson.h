#pragma once

// Small readers of JSON values shared by the stored records of the library, and the id generator
// of imported configs and subscriptions.

#include "storage/StoreError.h"
#include "util/Json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelvo {

// The member of an object, or null when the value is not an object or has no such member.
const OJson &jsonMember(const OJson &object, const char *key);

// A string stays itself; null (absent) stays absent; any other value becomes its JSON text.
std::optional<QString> asStringOrNull(const OJson &value);
// asStringOrNull, or "" when absent.
QString asString(const OJson &value);
// A string parsed as an ISO-8601 date-time, or an integer of milliseconds since the epoch (local
// time); anything else, or an unparsable text, gives nothing.
std::optional<QDateTime> asDate(const OJson &value);
// A number truncated to an integer; nothing for null. Any other value sets ok to false.
std::optional<qint64> asCount(const OJson &value, bool &ok);
// Appends the JSON string of a text as dumpJson writes it: the quotation mark, the backslash and
// the control characters escaped as nlohmann escapes them (\u00XX in lower case for those without
// a short form), all else as is. False, appending nothing, when the text holds a surrogate without
// its pair, which the text's UTF-8 form replaces: dumpJson(OJson(toStd(text))) is then its JSON.
bool appendJsonString(QString &out, QStringView text);
// The ISO-8601 text of a time in local time, as stored.
QString isoLocal(const QDateTime &time);

// The current time in microseconds since the epoch in base 36, followed by a random 32-bit
// integer in base 36.
QString newId();

// The result of an operation that can fail with a message: a value, or the error text.
template<typename T>
struct Outcome {
    std::optional<T> value;
    QString error;

    bool ok() const { return value.has_value(); }
    static Outcome success(T v) { return Outcome{std::move(v), {}}; }
    static Outcome failure(QString e) { return Outcome{std::nullopt, std::move(e)}; }
};

// What merging the items of a backup did: how many were added, and each item left out on
// purpose (not the duplicates, which are skipped silently).
struct BackupMerge {
    struct Skipped {
        QString kind;   // "config" or "subscription"
        QString name;   // its name as given in the backup, possibly empty
        QString reason; // in words

        bool operator==(const Skipped &) const = default;
    };
    int added = 0;
    QList<Skipped> skipped;
    // Set when the merged list could not be stored: nothing was added.
    std::optional<StoreError> failure;
};

} // namespace zelvo
