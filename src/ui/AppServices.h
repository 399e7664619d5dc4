#pragma once

#include "shell/AuthGate.h"
#include "storage/SettingsController.h"
#include "l10n/LocaleProviders.h"
#include "ConnectView.h"
#include "DashboardServices.h"
#include "SettingsView.h"
#include "ManageView.h"
#include "FilePick.h"
#include "shell/LinkIntake.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelvo {

class ServiceContainer;

// The service container as QML sees it: the singleton "App", whose properties are the services
// screens watch. The container is set by main (or a test) before the first QML engine starts.
class AppServices : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(zelvo::SettingsController *settings READ settings CONSTANT)
    Q_PROPERTY(zelvo::SettingsField *themeMode READ themeMode CONSTANT)
    Q_PROPERTY(zelvo::SettingsField *accent READ accent CONSTANT)
    Q_PROPERTY(zelvo::SettingsField *simpleTheme READ simpleTheme CONSTANT)
    Q_PROPERTY(zelvo::SettingsField *language READ language CONSTANT)
    Q_PROPERTY(zelvo::AuthGate *authGate READ authGate CONSTANT)
    Q_PROPERTY(zelvo::LocaleState *locale READ locale CONSTANT)
    Q_PROPERTY(zelvo::StringsState *strings READ strings CONSTANT)
    Q_PROPERTY(zelvo::SettingsView *settingsView READ settingsView CONSTANT)
    Q_PROPERTY(zelvo::DashboardServices *dashboard READ dashboard CONSTANT)
    Q_PROPERTY(zelvo::ConnectView *connect READ connectView CONSTANT)
    Q_PROPERTY(zelvo::ManageView *manage READ manageView CONSTANT)
    // Links from outside and dropped configs; the desktop's file picker.
    Q_PROPERTY(zelvo::LinkIntake *links READ links CONSTANT)
    Q_PROPERTY(zelvo::FilePick *files READ files CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
public:
    // The screens' adaptors; main wires their services. Left out, plain ones are made.
    struct Ui {
        SettingsView *settingsView = nullptr;
        DashboardServices *dashboard = nullptr;
        ConnectView *connect = nullptr;
        ManageView *manage = nullptr;
    };
    static void setContainer(ServiceContainer *container);
    static void setContainer(ServiceContainer *container, Ui ui);
    static AppServices *create(QQmlEngine *, QJSEngine *engine);

    SettingsController *settings() const;
    SettingsField *themeMode() const;
    SettingsField *accent() const;
    SettingsField *simpleTheme() const;
    SettingsField *language() const;
    AuthGate *authGate() const;
    LocaleState *locale() const;
    StringsState *strings() const;
    SettingsView *settingsView() const { return m_ui.settingsView; }
    DashboardServices *dashboard() const { return m_ui.dashboard; }
    ConnectView *connectView() const { return m_ui.connect; }
    ManageView *manageView() const { return m_ui.manage; }
    LinkIntake *links() const;
    FilePick *files() const { return m_files; }
    QString appVersion() const;

    // The privacy policy for a locale.
    Q_INVOKABLE QString privacyPolicy(const QString &locale) const;

    // Start-up milestones, logged for scripts and benchmarks that follow the start.
    Q_INVOKABLE void reportMilestone(const QString &name);

private:
    AppServices(ServiceContainer *container, Ui ui, QObject *parent);
    ServiceContainer *m_container;
    Ui m_ui;
    FilePick *m_files = nullptr;
};

} // namespace zelvo
