#pragma once

#include "util/Json.h"

#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvo {

// Enumerations of the settings record; stored by member name.
class SettingsEnums
{
    Q_GADGET
public:
    enum class AppLanguage { system, en, fa, ru, zh, de, es };
    Q_ENUM(AppLanguage)
    enum class AppAccent { violet, blue, rose, amber, cyan };
    Q_ENUM(AppAccent)
    enum class RoutingMode { global, smart };
    Q_ENUM(RoutingMode)
    enum class SplitMode { off, include, exclude };
    Q_ENUM(SplitMode)
    // The UI's two-valued theme choice, stored as "light" or "dark".
    enum class ThemeMode { light, dark };
    Q_ENUM(ThemeMode)
};

using AppLanguage = SettingsEnums::AppLanguage;
using AppAccent = SettingsEnums::AppAccent;
using RoutingMode = SettingsEnums::RoutingMode;
using SplitMode = SettingsEnums::SplitMode;
using ThemeMode = SettingsEnums::ThemeMode;

// The member name of an enumeration value ("violet", "global", ...).
template<typename E>
QString enumName(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

// The user's preferences: an immutable record replaced as a whole.
struct AppSettings {
    QString backendOrigin;
    QString tunnelDns = QStringLiteral("1.1.1.1");
    SplitMode splitMode = SplitMode::off;
    QStringList splitPackages;
    bool autoUpdateSubs = true;
    bool autoPing = true;
    bool hasFreeAccess = false;
    int lastConnectTabIndex = 0;
    AppLanguage language = AppLanguage::en;
    ThemeMode themeMode = ThemeMode::dark;
    AppAccent accent = AppAccent::violet;
    RoutingMode routingMode = RoutingMode::global;
    bool killSwitch = false;
    QString tunStack = QStringLiteral("gvisor");
    int mtu = 0;
    bool ipv6 = false;
    bool allowLan = false;
    bool enableMux = false;
    QString muxProtocol = QStringLiteral("h2mux");
    bool enableFragment = false;
    bool enableFakedns = false;
    bool reduceEffects = true;
    bool simpleTheme = false;

    AppSettings(); // the defaults; backendOrigin is the build's default backend origin

    // The DNS-over-HTTPS address of tunnelDns ("https://<resolver>/dns-query"), for the four
    // known resolvers; that of 1.1.1.1 for anything else.
    QString remoteDns() const;

    OJson toJson() const;
    // Nothing when a member has the wrong JSON type; see the reading rules in the .cpp.
    static std::optional<AppSettings> fromJson(const OJson &map);

    // copyWith: each field that may change by an operation has a with-er returning a new record.
    template<typename F, typename V>
    AppSettings with(F AppSettings::*field, V value) const
    {
        AppSettings next = *this;
        next.*field = std::move(value);
        return next;
    }

    bool operator==(const AppSettings &) const = default;
};

} // namespace zelvo
