// Backup text on any bytes, as pasted by the user: reading the document never fails hard, and a
// merge of its configs and subscriptions into a list keeps every id and every address unique,
// counts what it added, and adds nothing when the same backup is merged a second time. Its
// settings, when they read, write and read back to the same record.
#include "library/Backup.h"
#include "library/ImportedConfigs.h"
#include "library/Subscriptions.h"
#include "storage/AppSettings.h"
#include "util/JsonRead.h"

#include <QSet>
#include <cstdlib>

namespace {

template<typename T, typename Key>
void checkUnique(const QList<T> &list, Key key)
{
    QSet<QString> ids, keys;
    for (const T &item : list) {
        if (ids.contains(item.id) || keys.contains(key(item)))
            std::abort();
        ids.insert(item.id);
        keys.insert(key(item));
    }
}

template<typename Controller, typename T, typename Key>
void checkMerge(QList<T> list, const zelvo::OJson &items, Key key)
{
    const qsizetype before = list.size();
    const zelvo::BackupMerge first = Controller::mergeBackup(list, items);
    if (first.added != list.size() - before)
        std::abort();
    checkUnique(list, key);
    const zelvo::BackupMerge second = Controller::mergeBackup(list, items);
    if (second.added != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace zelvo;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<BackupDocument> doc = readBackupDocument(text);
    if (!doc)
        return 0;

    // Merged into an empty list and into one that already holds an entry with a common id.
    CustomConfig kept;
    kept.id = QStringLiteral("a");
    kept.uri = QStringLiteral("vless://kept");
    checkMerge<ImportedConfigsController>(QList<CustomConfig>(), doc->imported, [](const CustomConfig &c) { return c.uri; });
    checkMerge<ImportedConfigsController>(QList<CustomConfig>{kept}, doc->imported, [](const CustomConfig &c) { return c.uri; });
    Subscription held;
    held.id = QStringLiteral("a");
    held.url = QStringLiteral("https://example.invalid/sub");
    checkMerge<SubscriptionsController>(QList<Subscription>(), doc->subscriptions, [](const Subscription &s) { return s.url; });
    checkMerge<SubscriptionsController>(QList<Subscription>{held}, doc->subscriptions, [](const Subscription &s) { return s.url; });

    if (doc->settings.is_object()) {
        if (const std::optional<AppSettings> settings = AppSettings::fromJson(doc->settings)) {
            const JsonRead again = readJsonText(QStringView(dumpJson(settings->toJson())));
            const std::optional<AppSettings> reread = again.value ? AppSettings::fromJson(*again.value) : std::nullopt;
            if (!reread || !(*reread == *settings))
                std::abort();
        }
    }
    return 0;
}
