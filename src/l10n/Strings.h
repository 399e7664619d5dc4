#pragma once

#include <QString>
#include <QStringList>

namespace zelvo {

// The texts of one locale. Cheap to create and copy; make one wherever texts are needed.
//
// Controllers without a view read the current one from the service container and fill
// placeholders with fmt() (l10n/Format.h). The configs controller, for example:
//
//     const Strings s = container->strings()->value();
//     group.name = s.t("subscriptionDefault");
//     subtitle = fmt(s.t("configCount"), {QString::number(count)});
//     remaining = fmt(s.t("daysLeft"), {QString::number(days)});
//
// and re-reads them when container->strings() signals `changed`.
class Strings
{
public:
    // locale: a language code or locale name ("fa", "zh-Hant-TW"); a language that is not in the
    // table reads English.
    explicit Strings(const QString &locale = QStringLiteral("en"));

    // The locale this value was made for, as given.
    const QString &locale() const { return m_locale; }

    // The text for a key in this locale; a key that is not in the table yields the key itself.
    QString t(const QString &key) const;

    // Every key, in table order.
    static const QStringList &keys();

private:
    QString m_locale;
    int m_column = 0;
};

} // namespace zelvo
