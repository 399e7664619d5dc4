/*
 * Passes reads and writes between QML and the settings controller, and splits the controller's
 * single stateChanged into one signal for each setting that differs. Getters read the controller's
 * live record; m_shown is a copy kept only for comparison. Setters store nothing here: they call
 * the controller, and the signals follow once it reports stateChanged.
 */
#include "UiSettings.h"

#include "storage/SettingsController.h"

#include <QMetaEnum>
#include <optional>
#include <utility>

namespace zelvo {

namespace {

// The record's member for a value of one of the QML-facing enumerations, whose values are the
// record's own; nothing when the value names no member.
template<typename Record, typename Ui>
std::optional<Record> recordValue(Ui value)
{
    // The lookup uses the member list that Q_ENUM registers, so a member added to the record is
    // refused here until the header's enumeration has it too.
    if (!QMetaEnum::fromType<Ui>().valueToKey(int(value)))
        return std::nullopt;
    return Record(int(value));
}

} // namespace

// The controller must not be null, since its state is copied at once, and must outlive this
// object, since every getter goes through it. Starting from that copy, the first stateChanged
// announces only real differences.
UiSettings::UiSettings(SettingsController *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_shown(settings->state())
{
    connect(m_settings, &SettingsController::stateChanged, this, &UiSettings::onStateChanged);
}

const AppSettings &UiSettings::s() const { return m_settings->state(); }

void UiSettings::onStateChanged()
{
    // The new record is in place before any signal goes out, so a slot that changes another
    // setting meanwhile is compared with this state and not the old one.
    const AppSettings before = std::exchange(m_shown, s());
    const AppSettings &now = m_shown;
    // The member pointer lets one lambda compare fields of different types. If only mtu went from
    // 0 to 1400, mtuChanged is the one signal sent.
    auto announce = [&](auto AppSettings::*field, void (UiSettings::*changed)()) {
        if (!(before.*field == now.*field))
            Q_EMIT(this->*changed)();
    };
    // Each property needs its line in this list; without one, QML bindings would keep showing the
    // old value.
    announce(&AppSettings::themeMode, &UiSettings::themeModeChanged);
    announce(&AppSettings::accent, &UiSettings::accentChanged);
    announce(&AppSettings::simpleTheme, &UiSettings::simpleThemeChanged);
    announce(&AppSettings::language, &UiSettings::languageChanged);
    announce(&AppSettings::autoUpdateSubs, &UiSettings::autoUpdateSubsChanged);
    announce(&AppSettings::autoPing, &UiSettings::autoPingChanged);
    announce(&AppSettings::routingMode, &UiSettings::routingModeChanged);
    announce(&AppSettings::tunnelDns, &UiSettings::tunnelDnsChanged);
    announce(&AppSettings::killSwitch, &UiSettings::killSwitchChanged);
    announce(&AppSettings::enableMux, &UiSettings::enableMuxChanged);
    announce(&AppSettings::enableFragment, &UiSettings::enableFragmentChanged);
    announce(&AppSettings::tunStack, &UiSettings::tunStackChanged);
    announce(&AppSettings::mtu, &UiSettings::mtuChanged);
    announce(&AppSettings::enableFakedns, &UiSettings::enableFakednsChanged);
    announce(&AppSettings::ipv6, &UiSettings::ipv6Changed);
}

// The casts back need no check while the header's enumerations cover every member of the record's.
UiSettings::Theme UiSettings::themeMode() const { return Theme(int(s().themeMode)); }
UiSettings::Accent UiSettings::accent() const { return Accent(int(s().accent)); }
bool UiSettings::simpleTheme() const { return s().simpleTheme; }
UiSettings::Language UiSettings::language() const { return Language(int(s().language)); }
bool UiSettings::autoUpdateSubs() const { return s().autoUpdateSubs; }
bool UiSettings::autoPing() const { return s().autoPing; }
UiSettings::Routing UiSettings::routingMode() const { return Routing(int(s().routingMode)); }
QString UiSettings::tunnelDns() const { return s().tunnelDns; }
bool UiSettings::killSwitch() const { return s().killSwitch; }
bool UiSettings::enableMux() const { return s().enableMux; }
bool UiSettings::enableFragment() const { return s().enableFragment; }
QString UiSettings::tunStack() const { return s().tunStack; }
int UiSettings::mtu() const { return s().mtu; }
bool UiSettings::enableFakedns() const { return s().enableFakedns; }
bool UiSettings::ipv6() const { return s().ipv6; }

void UiSettings::setThemeMode(Theme mode)
{
    // A refused number stops here: the controller is not called, so no signal follows.
    if (const auto v = recordValue<ThemeMode>(mode))
        m_settings->setThemeMode(*v);
}

void UiSettings::setAccent(Accent accent)
{
    if (const auto v = recordValue<AppAccent>(accent))
        m_settings->setAccent(*v);
}

void UiSettings::setLanguage(Language language)
{
    if (const auto v = recordValue<AppLanguage>(language))
        m_settings->setLanguage(*v);
}

void UiSettings::setRoutingMode(Routing mode)
{
    if (const auto v = recordValue<RoutingMode>(mode))
        m_settings->setRoutingMode(*v);
}

void UiSettings::setSimpleTheme(bool on) { m_settings->setSimpleTheme(on); }
void UiSettings::setAutoUpdateSubs(bool on) { m_settings->setAutoUpdateSubs(on); }
void UiSettings::setAutoPing(bool on) { m_settings->setAutoPing(on); }
void UiSettings::setTunnelDns(const QString &address) { m_settings->setTunnelDns(address); }
void UiSettings::setTunStack(const QString &stack) { m_settings->setTunStack(stack); }
// Passed on unchanged: -5 reaches the controller as -5, and turning it into 0 is left to the
// controller.
void UiSettings::setMtu(int mtu) { m_settings->setMtu(mtu); }
void UiSettings::setKillSwitch(bool on) { m_settings->setKillSwitch(on); }
void UiSettings::setEnableMux(bool on) { m_settings->setEnableMux(on); }
void UiSettings::setEnableFragment(bool on) { m_settings->setEnableFragment(on); }
void UiSettings::setEnableFakedns(bool on) { m_settings->setEnableFakedns(on); }
void UiSettings::setIpv6(bool on) { m_settings->setIpv6(on); }

} // namespace zelvo
