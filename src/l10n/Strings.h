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
//     subtitle = counted(s, "configCount", {count});   // "1 config", "2 конфига"
//     remaining = counted(s, "daysLeft", {days});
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

    // The form of a counted text for these counts, one count per "%s": the table's form for the
    // plural categories of the counts in this language (l10n/Plural.h), else the row's own text.
    // counted() (l10n/Format.h) fills it in.
    QString plural(const QString &key, const QList<qint64> &counts) const;

    // Every key, in table order.
    static const QStringList &keys();

private:
    QString m_locale;
    int m_column = 0;
};

} // namespace zelvo
