#pragma once

#include "shell/AuthGate.h"
#include "l10n/LocaleProviders.h"
#include "ConnectView.h"
#include "DashboardServices.h"
#include "SettingsView.h"
#include "UiSettings.h"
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
// screens watch. Whoever makes a QML engine (main, a test) gives it its App with provide()
// before loading anything that uses it.
class AppServices : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    // The user's settings, one property each.
    Q_PROPERTY(zelvo::UiSettings *settings READ settings CONSTANT)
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
    // Makes the engine's App over the container (owned by the engine, gone with it), once per
    // engine. The container and the adaptors in `ui` must outlive the engine.
    static AppServices *provide(QQmlEngine &engine, ServiceContainer &container, Ui ui);
    static AppServices *provide(QQmlEngine &engine, ServiceContainer &container);
    // The engine's App, as QML asks for it; the process ends with a message when nothing was
    // provided to this engine.
    static AppServices *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    UiSettings *settings() const { return m_settings; }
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

Q_SIGNALS:
    // A change was not stored, or the stored data cannot be read: the message for a toast.
    void storeFailed(const QString &message);

private:
    AppServices(ServiceContainer *container, Ui ui, QObject *parent);
    ServiceContainer *m_container;
    Ui m_ui;
    UiSettings *m_settings = nullptr;
    FilePick *m_files = nullptr;
};

} // namespace zelvo
