#pragma once

// Backup and restore of the user's own data (imported configs, subscriptions, settings) as one
// JSON text, exchanged through the clipboard.

#include "library/LibraryJson.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace zelvo {

class ImportedConfigsController;
class SettingsController;
class SubscriptionsController;

struct BackupResult {
    int importedAdded = 0;
    int subscriptionsAdded = 0;
    // Items left out on purpose: config texts that are not strings, subscription addresses that
    // are not http or https.
    QList<BackupMerge::Skipped> skipped;

    OJson toJson() const;
    bool operator==(const BackupResult &) const = default;
};

// The parts of a backup document that a restore reads, each null when the document lacks it.
struct BackupDocument {
    OJson imported;
    OJson subscriptions;
    OJson settings;
};
// The document in a backup text; nothing when the text is not JSON, is nested deeper than the
// shared reader allows, or is neither ours nor holds any of the three parts.
std::optional<BackupDocument> readBackupDocument(QStringView text);

// Where an export goes; the GUI supplies the system clipboard.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
};

class Backup
{
public:
    Backup(ImportedConfigsController *imported, SubscriptionsController *subscriptions, SettingsController *settings);

    // The backup document of the current state, indented by two spaces. Never holds the backend
    // origin.
    QString build() const;
    void exportToClipboard(Clipboard &clipboard) const;

    // notStored: the merged configs or subscriptions could not be stored (storeFailure tells
    // why); what was not stored is not added, and the restore stops there.
    enum class Failure { none, notBackup, settingsUnreadable, notStored };
    struct Restore {
        std::optional<BackupResult> result; // absent: see failure
        Failure failure = Failure::none;
        std::optional<StoreError> storeFailure;

        // Made by functions rather than braces: a braced record in a co_return statement is
        // not compiled reliably by every compiler we build with.
        static Restore done(BackupResult result);
        static Restore failed(Failure failure, std::optional<StoreError> storeFailure = std::nullopt);
    };
    // Merges configs and subscriptions without duplicates, then replaces the settings (keeping
    // the backend origin in use). notBackup changes nothing; settingsUnreadable comes after the
    // merges have been stored.
    QCoro::Task<Restore> importFromText(QString text) const;

private:
    ImportedConfigsController *m_imported;
    SubscriptionsController *m_subscriptions;
    SettingsController *m_settings;
};

} // namespace zelvo
