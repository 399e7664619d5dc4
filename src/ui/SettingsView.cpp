/*
 * Turns the stored settings into translated labels for the settings screen and runs backup export
 * and restore for it. A change of the settings or of the language rebuilds all labels, and only
 * those whose text differs are announced. Backup work goes through two functions that setBackup
 * supplies; until then both actions do nothing. One busy flag covers both, so an export and a
 * restore never overlap.
 */
#include "SettingsView.h"

#include "l10n/Format.h"
#include "l10n/LocaleProviders.h"
#include "storage/SettingsController.h"

#include <QPointer>

namespace zelvo {

SettingsView::SettingsView(SettingsController *settings, StringsState *strings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_strings(strings)
{
    // Filled before the connections are made, so that the first refresh compares with real labels
    // and does not announce unchanged ones.
    m_labels = labels();
    connect(m_settings, &SettingsController::stateChanged, this, &SettingsView::refreshLabels);
    connect(m_strings, &StringsState::changed, this, &SettingsView::refreshLabels);
}

void SettingsView::setBackup(ExportBackup exportBackup, ImportBackup importBackup)
{
    m_export = std::move(exportBackup);
    m_import = std::move(importBackup);
}

const AppSettings &SettingsView::s() const { return m_settings->state(); }
QString SettingsView::t(const char *key) const { return m_strings->t(QString::fromLatin1(key)); }

SettingsView::Labels SettingsView::labels() const
{
    Labels l;
    // The record knows only light and dark: a stored "system" already reads as dark.
    l.theme = s().themeMode == ThemeMode::light ? t("themeLight") : t("themeDark");
    l.language = languageName(enumName(s().language));
    l.routing = s().routingMode == RoutingMode::global ? t("routingGlobal") : t("routingSmart");
    // An address without a name of its own is shown as it is stored, whereas an unknown stack
    // further down falls back to the gVisor label.
    const QString &dns = s().tunnelDns;
    if (dns == QLatin1String("1.1.1.1"))
        l.dns = t("dnsDefault");
    else if (dns == QLatin1String("8.8.8.8"))
        l.dns = t("dnsFastGlobal");
    else if (dns == QLatin1String("9.9.9.9"))
        l.dns = t("dnsStable");
    else
        l.dns = dns;
    const QString &stack = s().tunStack;
    if (stack == QLatin1String("system"))
        l.stack = t("stackSystem");
    else if (stack == QLatin1String("mixed"))
        l.stack = t("stackMixed");
    else
        l.stack = t("stackGvisor");
    l.mtu = s().mtu < 1 ? t("mtuAuto") : QString::number(s().mtu);
    const QMetaEnum languages = QMetaEnum::fromType<AppLanguage>();
    // The list is indexed by enum value but sized by the number of keys, so the values of
    // AppLanguage must run from 0 without gaps or duplicates. With a gap, the highest value would
    // index past the end.
    l.languageNames.resize(languages.keyCount());
    for (int i = 0; i < languages.keyCount(); ++i)
        l.languageNames[languages.value(i)] = languageName(QString::fromLatin1(languages.key(i)));
    return l;
}

void SettingsView::refreshLabels()
{
    Labels next = labels();
    // After the swap the members hold the new labels and next the old ones. This has to come
    // before the signals, because a binding reads its label again as soon as its signal arrives.
    std::swap(m_labels, next);
    const Labels &before = next;
    auto announce = [&](auto Labels::*label, void (SettingsView::*changed)()) {
        if (before.*label != m_labels.*label)
            Q_EMIT(this->*changed)();
    };
    announce(&Labels::theme, &SettingsView::themeLabelChanged);
    announce(&Labels::language, &SettingsView::languageLabelChanged);
    announce(&Labels::routing, &SettingsView::routingLabelChanged);
    announce(&Labels::dns, &SettingsView::dnsLabelChanged);
    announce(&Labels::stack, &SettingsView::stackLabelChanged);
    announce(&Labels::mtu, &SettingsView::mtuLabelChanged);
    announce(&Labels::languageNames, &SettingsView::languageNamesChanged);
}

QString SettingsView::languageName(const QString &language) const
{
    if (language == QLatin1String("system"))
        return t("languageSystem");
    if (language == QLatin1String("en"))
        return t("languageEnglish");
    if (language == QLatin1String("fa"))
        return t("languagePersian");
    if (language == QLatin1String("ru"))
        return QStringLiteral("Русский");
    if (language == QLatin1String("zh"))
        return QStringLiteral("中文");
    if (language == QLatin1String("de"))
        return QStringLiteral("Deutsch");
    if (language == QLatin1String("es"))
        return QStringLiteral("Español");
    // A code without a name here is shown as the code itself, so a newly added language stays
    // visible in the list.
    return language;
}

// Gives 0 for whatever is not a plain number, and labels() shows values below 1 as automatic. "
// 1400 " gives 1400; "-5", "14a" and the empty text give 0, as does 99999999999, which overflows
// int.
int SettingsView::parseMtu(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (QChar c : trimmed) {
        // toInt alone would also accept a leading sign, so "+1400" is turned away here.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    return ok ? value : 0;
}

void SettingsView::saveMtu(const QString &text) { m_settings->setMtu(parseMtu(text)); }

void SettingsView::setBusy(bool on)
{
    if (m_busy == on)
        return;
    m_busy = on;
    Q_EMIT busyChanged();
}

void SettingsView::exportBackup()
{
    if (m_export && !m_busy)
        runExport();
}

void SettingsView::restoreBackup(const QString &text)
{
    if (text.trimmed().isEmpty() || !m_import || m_busy)
        return;
    runRestore(text);
}

QCoro::Task<> SettingsView::runExport()
{
    // The view may be destroyed while the export is suspended; the guarded pointer then reads null
    // and the coroutine ends without touching a member.
    QPointer<SettingsView> self(this);
    setBusy(true);
    co_await m_export();
    if (!self)
        co_return;
    setBusy(false);
    Q_EMIT backupExported();
}

QCoro::Task<> SettingsView::runRestore(QString text)
{
    QPointer<SettingsView> self(this);
    setBusy(true);
    const auto counts = co_await m_import(std::move(text));
    if (!self)
        co_return;
    // Cleared before any result signal, so a handler can start the next backup action at once.
    setBusy(false);
    if (!counts) {
        Q_EMIT restoreFailed();
        co_return;
    }
    if (counts->notStored)
        co_return;
    // Fetched after the wait, so the message uses the language in force now, and its words and
    // base direction come from the same locale.
    const Strings strings = m_strings->value();
    QString message = counted(strings, QStringLiteral("restoreDone"), {counts->configs, counts->subscriptions});
    // With 3 configs, 1 subscription and 2 skipped entries, the skipped part follows the first
    // after a dot; with none skipped it is left out.
    if (counts->skipped > 0)
        message += QStringLiteral(" · ") + counted(strings, QStringLiteral("restoreSkipped"), {counts->skipped});
    Q_EMIT restoreDone(withBaseDirection(message, strings.locale()));
}

} // namespace zelvo
