#pragma once

#include "storage/AppSettings.h"

#include <QObject>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace zelvo {

class SettingsController;
class StringsState;

// The settings screen's own logic: the value label of every row in the current language, and the
// backup actions. The settings themselves are read and written through UiSettings (App.settings).
// The backup actions arrive as functions so the screen works before and without the backup
// service.
class SettingsView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use App.settingsView")
    // Value labels of the rows, in the current language; each announces only its own changes.
    Q_PROPERTY(QString themeLabel READ themeLabel NOTIFY themeLabelChanged)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY languageLabelChanged)
    Q_PROPERTY(QString routingLabel READ routingLabel NOTIFY routingLabelChanged)
    Q_PROPERTY(QString dnsLabel READ dnsLabel NOTIFY dnsLabelChanged)
    Q_PROPERTY(QString stackLabel READ stackLabel NOTIFY stackLabelChanged)
    Q_PROPERTY(QString mtuLabel READ mtuLabel NOTIFY mtuLabelChanged)
    // The label of every language choice, at the place of its value (UiSettings.Language): the
    // language picker's entries.
    Q_PROPERTY(QStringList languageNames READ languageNames NOTIFY languageNamesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    struct RestoreCounts {
        int configs = 0;
        int subscriptions = 0;
        int skipped = 0; // items of the backup left out (see BackupResult::skipped)
        // Nothing could be stored: the store's own message has told the user, nothing more to say.
        bool notStored = false;
    };
    // Copies the backup document to the clipboard.
    using ExportBackup = std::function<QCoro::Task<>()>;
    // Restores from a text; nothing when the text is not a backup.
    using ImportBackup = std::function<QCoro::Task<std::optional<RestoreCounts>>(QString)>;

    SettingsView(SettingsController *settings, StringsState *strings, QObject *parent = nullptr);

    void setBackup(ExportBackup exportBackup, ImportBackup importBackup);

    QString themeLabel() const { return m_labels.theme; }
    QString languageLabel() const { return m_labels.language; }
    QString routingLabel() const { return m_labels.routing; }
    QString dnsLabel() const { return m_labels.dns; }
    QString stackLabel() const { return m_labels.stack; }
    QString mtuLabel() const { return m_labels.mtu; }
    QStringList languageNames() const { return m_labels.languageNames; }
    bool busy() const { return m_busy; }

    // The label of a language choice: string-table text for system, en and fa, the language's
    // own name for the others.
    QString languageName(const QString &language) const;
    // The MTU field's text as a number: trimmed decimal digits, anything else 0 (automatic).
    static int parseMtu(const QString &text);

    // The MTU dialog's Save: the field's text as the MTU (parseMtu).
    Q_INVOKABLE void saveMtu(const QString &text);

    Q_INVOKABLE void exportBackup();
    // Blank text does nothing.
    Q_INVOKABLE void restoreBackup(const QString &text);

Q_SIGNALS:
    void themeLabelChanged();
    void languageLabelChanged();
    void routingLabelChanged();
    void dnsLabelChanged();
    void stackLabelChanged();
    void mtuLabelChanged();
    void languageNamesChanged();
    void busyChanged();
    void backupExported();
    void restoreFailed();
    // The toast text of a finished restore.
    void restoreDone(const QString &message);

private:
    struct Labels {
        QString theme, language, routing, dns, stack, mtu;
        QStringList languageNames;
    };
    Labels labels() const;
    // Makes the labels again and announces those that differ.
    void refreshLabels();
    QCoro::Task<> runExport();
    QCoro::Task<> runRestore(QString text);
    QString t(const char *key) const;
    const AppSettings &s() const;
    void setBusy(bool on);

    SettingsController *m_settings;
    StringsState *m_strings;
    Labels m_labels;
    ExportBackup m_export;
    ImportBackup m_import;
    bool m_busy = false;
};

} // namespace zelvo
