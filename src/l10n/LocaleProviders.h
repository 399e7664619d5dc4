#pragma once

#include "l10n/Strings.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>

namespace zelvo {

class SettingsField;

// The app's locale: resolveLocale of the language setting. Notifies only when the resolved locale
// changes (switching between `system` and the language the platform has changes nothing). It keeps
// the process-wide Persian flag (l10n/Locale.h) in step: set on creation and before each notice.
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
    // The text of a key with the base direction of the language (withBaseDirection, l10n/Format.h).
    Q_INVOKABLE QString t(const QString &key) const;
    // A counted text (counted(), l10n/Format.h) with the base direction of the language: the
    // form of `key` for the counts, filled with them. `counts` holds one number per "%s".
    Q_INVOKABLE QString counted(const QString &key, const QVariantList &counts) const;
    // The text with the digits of this locale (Persian digits while Persian is shown).
    Q_INVOKABLE QString fa(const QString &text) const;
    // A left-to-right value (an address, a number, a version) shown as a text of its own
    // (ltrAlone, l10n/Format.h).
    Q_INVOKABLE QString ltr(const QString &text) const;

Q_SIGNALS:
    void changed();

private:
    Strings m_value;
};

} // namespace zelvo
