/*
 * Carries a change of the language setting through to the texts. The settings field signals
 * LocaleState, which resolves the locale again, updates the Persian flag and signals StringsState,
 * which rebuilds its Strings and signals its own listeners. Both stay silent when the locale is
 * the same as before.
 */
#include "l10n/LocaleProviders.h"

#include "l10n/Format.h"
#include "l10n/Locale.h"
#include "storage/SettingsController.h"

#include <QLocale>

namespace zelvo {

// resolve() reads m_language and m_platformLocale, so both must stay declared before m_value:
// members are initialized in declaration order.
LocaleState::LocaleState(SettingsField *language, std::function<QString()> platformLocale, QObject *parent)
    : QObject(parent)
    , m_language(language)
    , m_platformLocale(platformLocale ? std::move(platformLocale) : [] { return QLocale::system().name(); })
    , m_value(resolve())
{
    zelvo::applyPersianFlag(m_value);
    connect(language, &SettingsField::valueChanged, this, [this] {
        QString next = resolve();
        if (next == m_value)
            return;
        m_value = std::move(next);
        // The value and the flag are both updated before the signal, so directly connected slots
        // see the new locale in either place.
        zelvo::applyPersianFlag(m_value);
        Q_EMIT changed();
    });
}

QString LocaleState::resolve() const
{
    return resolveLocale(enumName(m_language->get<AppLanguage>()), m_platformLocale());
}

StringsState::StringsState(LocaleState *locale, QObject *parent)
    : QObject(parent)
    , m_value(locale->value())
{
    connect(locale, &LocaleState::changed, this, [this, locale] {
        if (locale->value() == m_value.locale())
            return;
        m_value = Strings(locale->value());
        Q_EMIT changed();
    });
}

QString StringsState::t(const QString &key) const { return withBaseDirection(m_value.t(key), m_value.locale()); }

QString StringsState::counted(const QString &key, const QVariantList &counts) const
{
    QList<qint64> numbers;
    numbers.reserve(counts.size());
    // A value that cannot be converted to a number counts as 0, as toLongLong() returns it.
    for (const QVariant &count : counts)
        numbers << count.toLongLong();
    // The direction mark is added after filling, so it stands in front of the finished text even
    // when that opens with a number.
    return withBaseDirection(zelvo::counted(m_value, key, numbers), m_value.locale());
}

QString StringsState::ltr(const QString &text) const { return ltrAlone(text); }

QString StringsState::fa(const QString &text) const { return zelvo::fa(text, m_value.locale()); }

} // namespace zelvo
