#pragma once

#include "storage/AppSettings.h"

#include <QObject>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace zelvo {

class SettingsController;
class StringsState;

// What the settings screen binds to: the current settings as plain properties, the value label
// of every row, and void setters that start the controller's operations. The backup actions
// arrive as functions so the screen works before and without the backup service.
class SettingsView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use App.settingsView")
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(QString accent READ accent NOTIFY changed)
    Q_PROPERTY(bool simpleTheme READ simpleTheme NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(bool autoUpdateSubs READ autoUpdateSubs NOTIFY changed)
    Q_PROPERTY(bool autoPing READ autoPing NOTIFY changed)
    Q_PROPERTY(QString routingMode READ routingMode NOTIFY changed)
    Q_PROPERTY(QString tunnelDns READ tunnelDns NOTIFY changed)
    Q_PROPERTY(bool killSwitch READ killSwitch NOTIFY changed)
    Q_PROPERTY(bool enableMux READ enableMux NOTIFY changed)
    Q_PROPERTY(bool enableFragment READ enableFragment NOTIFY changed)
    Q_PROPERTY(QString tunStack READ tunStack NOTIFY changed)
    Q_PROPERTY(int mtu READ mtu NOTIFY changed)
    Q_PROPERTY(bool enableFakedns READ enableFakedns NOTIFY changed)
    Q_PROPERTY(bool ipv6 READ ipv6 NOTIFY changed)
    // Value labels of the rows, in the current language.
    Q_PROPERTY(QString themeLabel READ themeLabel NOTIFY changed)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY changed)
    Q_PROPERTY(QString routingLabel READ routingLabel NOTIFY changed)
    Q_PROPERTY(QString dnsLabel READ dnsLabel NOTIFY changed)
    Q_PROPERTY(QString stackLabel READ stackLabel NOTIFY changed)
    Q_PROPERTY(QString mtuLabel READ mtuLabel NOTIFY changed)
    // The label of every language choice by its name ("system", "en", ...): the language picker's
    // entries.
    Q_PROPERTY(QVariantMap languageNames READ languageNames NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    struct RestoreCounts {
        int configs = 0;
        int subscriptions = 0;
        int skipped = 0; // items of the backup left out (see BackupResult::skipped)
    };
    // Copies the backup document to the clipboard.
    using ExportBackup = std::function<QCoro::Task<>()>;
    // Restores from a text; nothing when the text is not a backup.
    using ImportBackup = std::function<QCoro::Task<std::optional<RestoreCounts>>(QString)>;

    SettingsView(SettingsController *settings, StringsState *strings, QObject *parent = nullptr);

    void setBackup(ExportBackup exportBackup, ImportBackup importBackup);

    QString themeMode() const;
    QString accent() const;
    bool simpleTheme() const;
    QString language() const;
    bool autoUpdateSubs() const;
    bool autoPing() const;
    QString routingMode() const;
    QString tunnelDns() const;
    bool killSwitch() const;
    bool enableMux() const;
    bool enableFragment() const;
    QString tunStack() const;
    int mtu() const;
    bool enableFakedns() const;
    bool ipv6() const;

    QString themeLabel() const;
    QString languageLabel() const;
    QString routingLabel() const;
    QString dnsLabel() const;
    QString stackLabel() const;
    QString mtuLabel() const;
    bool busy() const { return m_busy; }

    QVariantMap languageNames() const;
    // The label of a language choice: string-table text for system, en and fa, the language's
    // own name for the others.
    QString languageName(const QString &language) const;
    // The MTU field's text as a number: trimmed decimal digits, anything else 0 (automatic).
    static int parseMtu(const QString &text);

    // Setters by member name ("light", "fa", "smart"); an unknown name changes nothing.
    Q_INVOKABLE void setThemeMode(const QString &name);
    Q_INVOKABLE void setAccent(const QString &name);
    Q_INVOKABLE void setLanguage(const QString &name);
    Q_INVOKABLE void setRoutingMode(const QString &name);
    Q_INVOKABLE void setTunnelDns(const QString &address);
    Q_INVOKABLE void setTunStack(const QString &stack);
    Q_INVOKABLE void saveMtu(const QString &text);
    // Switch rows by field name ("simpleTheme", "autoPing", ...).
    Q_INVOKABLE void setSwitch(const QString &field, bool on);

    Q_INVOKABLE void exportBackup();
    // Blank text does nothing.
    Q_INVOKABLE void restoreBackup(const QString &text);

Q_SIGNALS:
    void changed();
    void busyChanged();
    void backupExported();
    void restoreFailed();
    // The toast text of a finished restore.
    void restoreDone(const QString &message);

private:
    QCoro::Task<> runExport();
    QCoro::Task<> runRestore(QString text);
    QString t(const char *key) const;
    const AppSettings &s() const;
    void setBusy(bool on);

    SettingsController *m_settings;
    StringsState *m_strings;
    ExportBackup m_export;
    ImportBackup m_import;
    bool m_busy = false;
};

} // namespace zelvo
