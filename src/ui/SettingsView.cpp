#include "SettingsView.h"

#include "l10n/Format.h"
#include "l10n/LocaleProviders.h"
#include "storage/SettingsController.h"

#include <QPointer>

namespace zelvo {

namespace {
template<typename E>
std::optional<E> enumFromName(const QString &name)
{
    bool ok = false;
    const int v = QMetaEnum::fromType<E>().keyToValue(name.toLatin1().constData(), &ok);
    if (!ok)
        return std::nullopt;
    return E(v);
}
} // namespace

SettingsView::SettingsView(SettingsController *settings, StringsState *strings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_strings(strings)
{
    connect(m_settings, &SettingsController::stateChanged, this, &SettingsView::changed);
    connect(m_strings, &StringsState::changed, this, &SettingsView::changed);
}

void SettingsView::setBackup(ExportBackup exportBackup, ImportBackup importBackup)
{
    m_export = std::move(exportBackup);
    m_import = std::move(importBackup);
}

const AppSettings &SettingsView::s() const { return m_settings->state(); }
QString SettingsView::t(const char *key) const { return m_strings->t(QString::fromLatin1(key)); }

QString SettingsView::themeMode() const { return enumName(s().themeMode); }
QString SettingsView::accent() const { return enumName(s().accent); }
bool SettingsView::simpleTheme() const { return s().simpleTheme; }
QString SettingsView::language() const { return enumName(s().language); }
bool SettingsView::autoUpdateSubs() const { return s().autoUpdateSubs; }
bool SettingsView::autoPing() const { return s().autoPing; }
QString SettingsView::routingMode() const { return enumName(s().routingMode); }
QString SettingsView::tunnelDns() const { return s().tunnelDns; }
bool SettingsView::killSwitch() const { return s().killSwitch; }
bool SettingsView::enableMux() const { return s().enableMux; }
bool SettingsView::enableFragment() const { return s().enableFragment; }
QString SettingsView::tunStack() const { return s().tunStack; }
int SettingsView::mtu() const { return s().mtu; }
bool SettingsView::enableFakedns() const { return s().enableFakedns; }
bool SettingsView::ipv6() const { return s().ipv6; }

QString SettingsView::themeLabel() const
{
    // The record knows only light and dark: a stored "system" already reads as dark.
    return s().themeMode == ThemeMode::light ? t("themeLight") : t("themeDark");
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
    return language;
}

QString SettingsView::languageLabel() const { return languageName(language()); }

QVariantMap SettingsView::languageNames() const
{
    QVariantMap names;
    const QMetaEnum languages = QMetaEnum::fromType<AppLanguage>();
    for (int i = 0; i < languages.keyCount(); ++i) {
        const QString name = QString::fromLatin1(languages.key(i));
        names.insert(name, languageName(name));
    }
    return names;
}

QString SettingsView::routingLabel() const
{
    return s().routingMode == RoutingMode::global ? t("routingGlobal") : t("routingSmart");
}

QString SettingsView::dnsLabel() const
{
    const QString &dns = s().tunnelDns;
    if (dns == QLatin1String("1.1.1.1"))
        return t("dnsDefault");
    if (dns == QLatin1String("8.8.8.8"))
        return t("dnsFastGlobal");
    if (dns == QLatin1String("9.9.9.9"))
        return t("dnsStable");
    return dns;
}

QString SettingsView::stackLabel() const
{
    const QString &stack = s().tunStack;
    if (stack == QLatin1String("system"))
        return t("stackSystem");
    if (stack == QLatin1String("mixed"))
        return t("stackMixed");
    return t("stackGvisor");
}

QString SettingsView::mtuLabel() const { return s().mtu < 1 ? t("mtuAuto") : QString::number(s().mtu); }

int SettingsView::parseMtu(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    return ok ? value : 0;
}

void SettingsView::setThemeMode(const QString &name)
{
    if (auto v = enumFromName<ThemeMode>(name))
        m_settings->setThemeMode(*v);
}

void SettingsView::setAccent(const QString &name)
{
    if (auto v = enumFromName<AppAccent>(name))
        m_settings->setAccent(*v);
}

void SettingsView::setLanguage(const QString &name)
{
    if (auto v = enumFromName<AppLanguage>(name))
        m_settings->setLanguage(*v);
}

void SettingsView::setRoutingMode(const QString &name)
{
    if (auto v = enumFromName<RoutingMode>(name))
        m_settings->setRoutingMode(*v);
}

void SettingsView::setTunnelDns(const QString &address) { m_settings->setTunnelDns(address); }
void SettingsView::setTunStack(const QString &stack) { m_settings->setTunStack(stack); }
void SettingsView::saveMtu(const QString &text) { m_settings->setMtu(parseMtu(text)); }

void SettingsView::setSwitch(const QString &field, bool on)
{
    using Setter = QCoro::Task<> (SettingsController::*)(bool);
    static const std::pair<const char *, Setter> kSwitches[] = {
        {"simpleTheme", &SettingsController::setSimpleTheme},
        {"autoUpdateSubs", &SettingsController::setAutoUpdateSubs},
        {"autoPing", &SettingsController::setAutoPing},
        {"killSwitch", &SettingsController::setKillSwitch},
        {"enableMux", &SettingsController::setEnableMux},
        {"enableFragment", &SettingsController::setEnableFragment},
        {"enableFakedns", &SettingsController::setEnableFakedns},
        {"ipv6", &SettingsController::setIpv6},
    };
    for (const auto &[name, setter] : kSwitches) {
        if (field == QLatin1String(name)) {
            (m_settings->*setter)(on);
            return;
        }
    }
}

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
    setBusy(false);
    if (!counts) {
        Q_EMIT restoreFailed();
        co_return;
    }
    const QString locale = m_strings->locale();
    QString message = fmt(t("restoreDone"), {fa(QString::number(counts->configs), locale),
                                             fa(QString::number(counts->subscriptions), locale)});
    if (counts->skipped > 0)
        message += QStringLiteral(" · ") + fmt(t("restoreSkipped"), {fa(QString::number(counts->skipped), locale)});
    Q_EMIT restoreDone(message);
}

} // namespace zelvo
