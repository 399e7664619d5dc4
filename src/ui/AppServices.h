#pragma once

#include "shell/AuthGate.h"
#include "storage/SettingsController.h"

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
public:
    static void setContainer(ServiceContainer *container);
    static AppServices *create(QQmlEngine *, QJSEngine *engine);

    SettingsController *settings() const;
    SettingsField *themeMode() const;
    SettingsField *accent() const;
    SettingsField *simpleTheme() const;
    SettingsField *language() const;
    AuthGate *authGate() const;

    // Start-up milestones, logged for scripts and benchmarks that follow the start.
    Q_INVOKABLE void reportMilestone(const QString &name);

private:
    explicit AppServices(ServiceContainer *container, QObject *parent);
    ServiceContainer *m_container;
};

} // namespace zelvo
