#pragma once

#include "l10n/Strings.h"

#include <QObject>
#include <QString>
#include <functional>

namespace zelvo {

class SettingsField;

// The app's locale: resolveLocale of the language setting. Notifies only when the resolved locale
// changes (switching between `system` and the language the platform has changes nothing).
class LocaleState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value NOTIFY changed)
public:
    // language: the language field of the settings. platformLocale gives the platform's locale
    // name for `system`; by default the system locale.
    explicit LocaleState(SettingsField *language, std::function<QString()> platformLocale = {},
                         QObject *parent = nullptr);

    QString value() const { return m_value; }

    // For the root view, each time it applies the locale: sets the process-wide Persian flag.
    Q_INVOKABLE void applyPersianFlag() const;

Q_SIGNALS:
    void changed();

private:
    QString resolve() const;

    SettingsField *m_language;
    std::function<QString()> m_platformLocale;
    QString m_value;
};

// The texts of the app's current locale, for controllers and services without a view, and for
// QML: t(key) is the text of a key; a binding that uses it should also read `locale` so that it
// is evaluated again when the language changes.
class StringsState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString locale READ locale NOTIFY changed)
public:
    explicit StringsState(LocaleState *locale, QObject *parent = nullptr);

    Strings value() const { return m_value; }
    QString locale() const { return m_value.locale(); }
    Q_INVOKABLE QString t(const QString &key) const { return m_value.t(key); }
    // The text with the language's digits (Persian digits while Persian is shown).
    Q_INVOKABLE QString fa(const QString &text) const;

Q_SIGNALS:
    void changed();

private:
    Strings m_value;
};

} // namespace zelvo
