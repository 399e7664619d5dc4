#pragma once

#include "storage/AppSettings.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class SettingsController;

// The user's settings as QML sees them: one property per setting, each with its own change
// signal that fires only when that setting's value changes. Writing a property
// (`settings.simpleTheme = on`) starts the controller's operation for it, so the controller
// still decides what is stored and writes the whole record.
class UiSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use App.settings")
    Q_PROPERTY(Theme themeMode READ themeMode WRITE setThemeMode NOTIFY themeModeChanged)
    Q_PROPERTY(Accent accent READ accent WRITE setAccent NOTIFY accentChanged)
    Q_PROPERTY(bool simpleTheme READ simpleTheme WRITE setSimpleTheme NOTIFY simpleThemeChanged)
    Q_PROPERTY(Language language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool autoUpdateSubs READ autoUpdateSubs WRITE setAutoUpdateSubs NOTIFY autoUpdateSubsChanged)
    Q_PROPERTY(bool autoPing READ autoPing WRITE setAutoPing NOTIFY autoPingChanged)
    Q_PROPERTY(Routing routingMode READ routingMode WRITE setRoutingMode NOTIFY routingModeChanged)
    Q_PROPERTY(QString tunnelDns READ tunnelDns WRITE setTunnelDns NOTIFY tunnelDnsChanged)
    Q_PROPERTY(bool killSwitch READ killSwitch WRITE setKillSwitch NOTIFY killSwitchChanged)
    Q_PROPERTY(bool enableMux READ enableMux WRITE setEnableMux NOTIFY enableMuxChanged)
    Q_PROPERTY(bool enableFragment READ enableFragment WRITE setEnableFragment NOTIFY enableFragmentChanged)
    Q_PROPERTY(QString tunStack READ tunStack WRITE setTunStack NOTIFY tunStackChanged)
    Q_PROPERTY(int mtu READ mtu WRITE setMtu NOTIFY mtuChanged)
    Q_PROPERTY(bool enableFakedns READ enableFakedns WRITE setEnableFakedns NOTIFY enableFakednsChanged)
    Q_PROPERTY(bool ipv6 READ ipv6 WRITE setIpv6 NOTIFY ipv6Changed)
public:
    // The record's enumerations under names QML can spell (UiSettings.Dark, UiSettings.Cyan);
    // each member has the value of the record's member it stands for. Every int is a value of
    // these types, so any number QML writes can be read and refused.
    enum Theme : int { Light = int(ThemeMode::light), Dark = int(ThemeMode::dark) };
    Q_ENUM(Theme)
    enum Accent : int {
        Violet = int(AppAccent::violet),
        Blue = int(AppAccent::blue),
        Rose = int(AppAccent::rose),
        Amber = int(AppAccent::amber),
        Cyan = int(AppAccent::cyan),
    };
    Q_ENUM(Accent)
    enum Language : int {
        SystemLanguage = int(AppLanguage::system),
        English = int(AppLanguage::en),
        Persian = int(AppLanguage::fa),
        Russian = int(AppLanguage::ru),
        Chinese = int(AppLanguage::zh),
        German = int(AppLanguage::de),
        Spanish = int(AppLanguage::es),
    };
    Q_ENUM(Language)
    enum Routing : int { Global = int(RoutingMode::global), Smart = int(RoutingMode::smart) };
    Q_ENUM(Routing)

    explicit UiSettings(SettingsController *settings, QObject *parent = nullptr);

    Theme themeMode() const;
    Accent accent() const;
    bool simpleTheme() const;
    Language language() const;
    bool autoUpdateSubs() const;
    bool autoPing() const;
    Routing routingMode() const;
    QString tunnelDns() const;
    bool killSwitch() const;
    bool enableMux() const;
    bool enableFragment() const;
    QString tunStack() const;
    int mtu() const;
    bool enableFakedns() const;
    bool ipv6() const;

    // An enumeration value that names no member (QML may assign any number) changes nothing.
    void setThemeMode(Theme mode);
    void setAccent(Accent accent);
    void setSimpleTheme(bool on);
    void setLanguage(Language language);
    void setAutoUpdateSubs(bool on);
    void setAutoPing(bool on);
    void setRoutingMode(Routing mode);
    void setTunnelDns(const QString &address); // stored trimmed
    void setTunStack(const QString &stack);
    void setMtu(int mtu); // a negative value is stored as 0 (automatic)
    void setKillSwitch(bool on);
    void setEnableMux(bool on);
    void setEnableFragment(bool on);
    void setEnableFakedns(bool on);
    void setIpv6(bool on);

Q_SIGNALS:
    void themeModeChanged();
    void accentChanged();
    void simpleThemeChanged();
    void languageChanged();
    void autoUpdateSubsChanged();
    void autoPingChanged();
    void routingModeChanged();
    void tunnelDnsChanged();
    void killSwitchChanged();
    void enableMuxChanged();
    void enableFragmentChanged();
    void tunStackChanged();
    void mtuChanged();
    void enableFakednsChanged();
    void ipv6Changed();

private:
    void onStateChanged();
    const AppSettings &s() const;

    SettingsController *m_settings;
    AppSettings m_shown; // the record the signals last announced
};

} // namespace zelvo
