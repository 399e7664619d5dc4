/*
 * Turns the state of three controllers into one JSON document and merges such a document back into
 * them. A restore first splits the text into its parts without touching any controller, then hands
 * over configs, subscriptions and settings in that order, each step awaited before the next. The
 * first failure ends it, and steps already finished are not rolled back.
 */
#include "library/Backup.h"

#include "library/ImportedConfigs.h"
#include "library/Subscriptions.h"
#include "storage/SettingsController.h"
#include "util/JsonRead.h"
#include "util/Log.h"

namespace zelvo {

OJson BackupResult::toJson() const
{
    OJson j = OJson::object();
    j["importedAdded"] = importedAdded;
    j["subscriptionsAdded"] = subscriptionsAdded;
    OJson list = OJson::array();
    for (const BackupMerge::Skipped &s : skipped) {
        OJson item = OJson::object();
        item["kind"] = toStd(s.kind);
        item["name"] = toStd(s.name);
        item["reason"] = toStd(s.reason);
        list.push_back(std::move(item));
    }
    j["skipped"] = std::move(list);
    return j;
}

// The controllers are not owned: they, and this object, must outlive any restore still under way.
Backup::Backup(ImportedConfigsController *imported, SubscriptionsController *subscriptions, SettingsController *settings)
    : m_imported(imported)
    , m_subscriptions(subscriptions)
    , m_settings(settings)
{
}

QString Backup::build() const
{
    OJson imported = OJson::array();
    for (const CustomConfig &c : m_imported->state())
        imported.push_back(c.toJson());
    OJson subscriptions = OJson::array();
    for (const Subscription &s : m_subscriptions->state())
        subscriptions.push_back(s.toJson());
    OJson settings = m_settings->state().toJson();
    settings.erase("backendOrigin");

    OJson doc = OJson::object();
    doc["app"] = "zelvonet";
    doc["version"] = 1;
    doc["imported"] = std::move(imported);
    doc["subscriptions"] = std::move(subscriptions);
    doc["settings"] = std::move(settings);
    // With the replace handler, bytes that are not UTF-8 become U+FFFD; the default handler would
    // throw and lose the whole export.
    return fromStd(doc.dump(2, ' ', false, OJson::error_handler_t::replace));
}

void Backup::exportToClipboard(Clipboard &clipboard) const { clipboard.setText(build()); }

std::optional<BackupDocument> readBackupDocument(QStringView text)
{
    JsonRead read = readJsonText(text.trimmed());
    if (read.tooDeep)
        logLine(QStringLiteral("[storage] the backup text cannot be read: %1").arg(read.error));
    if (!read.value || !read.value->is_object())
        return std::nullopt;
    OJson &doc = *read.value;
    const OJson &app = jsonMember(doc, "app");
    const bool ours = app.is_string() && app.get<std::string>() == "zelvonet";
    // Moves the part out of the document instead of copying it, so each key can be taken only
    // once. A missing key gives null.
    const auto take = [&doc](const char *key) {
        const auto it = doc.find(key);
        return it == doc.end() ? OJson() : std::move(*it);
    };
    BackupDocument parts{take("imported"), take("subscriptions"), take("settings")};
    // Either sign is enough: {"settings":{}} passes without the app name, and a document with the
    // app name passes with no parts at all, which restores nothing yet counts as done.
    if (!ours && parts.imported.is_null() && parts.subscriptions.is_null() && parts.settings.is_null())
        return std::nullopt;
    return parts;
}

Backup::Restore Backup::Restore::done(BackupResult result)
{
    Restore r;
    r.result = std::move(result);
    return r;
}

// The result stays absent, so counts from merges that did succeed are not reported.
Backup::Restore Backup::Restore::failed(Failure failure, std::optional<StoreError> storeFailure)
{
    Restore r;
    r.failure = failure;
    r.storeFailure = std::move(storeFailure);
    return r;
}

QCoro::Task<Backup::Restore> Backup::importFromText(QString text) const
{
    const std::optional<BackupDocument> doc = readBackupDocument(text);
    if (!doc)
        co_return Restore::failed(Failure::notBackup);
    const OJson &imported = doc->imported;
    const OJson &subscriptions = doc->subscriptions;
    const OJson &settings = doc->settings;

    BackupResult result;
    // A part of the wrong type is passed over like a missing one, without an error or a skipped
    // entry.
    if (imported.is_array()) {
        const BackupMerge merged = co_await m_imported->importBackup(imported);
        if (merged.failure)
            co_return Restore::failed(Failure::notStored, merged.failure);
        result.importedAdded = merged.added;
        result.skipped += merged.skipped;
    }
    if (subscriptions.is_array()) {
        const BackupMerge merged = co_await m_subscriptions->importBackup(subscriptions);
        // Configs merged in the step above stay stored when this one fails.
        if (merged.failure)
            co_return Restore::failed(Failure::notStored, merged.failure);
        result.subscriptionsAdded = merged.added;
        result.skipped += merged.skipped;
    }
    if (settings.is_object()) {
        // Waits for the settings to be loaded before restoring over them.
        co_await m_settings->loaded();
        if (!co_await m_settings->restore(settings))
            co_return Restore::failed(Failure::settingsUnreadable);
    }
    co_return Restore::done(result);
}

} // namespace zelvo
