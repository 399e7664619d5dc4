/*
 * Turns the preferences record into a JSON object and back, and derives the DNS-over-HTTPS address
 * from the chosen resolver. Reading starts from a record of defaults and lets a small reader
 * overwrite each field whose member is present. The reader carries one failure flag through the
 * whole pass, and a wrong JSON type anywhere discards the result. Writing and reading share the
 * member names as plain string literals, so a name changed on one side only would make its field
 * fall back to the default on the next load.
 */
#include "storage/AppSettings.h"

#include "zelvo_build_settings.h"

#include <QMetaEnum>
#include <cmath>
#include <limits>

namespace zelvo {

namespace {

// A member read from the stored record: absent (missing or null), of the expected type, or of
// the wrong type, which makes the whole reading fail.
struct Reader {
    // Held by reference, so the JSON object must outlive the reader.
    const OJson &map;
    // Set on the first wrong type and never cleared, so one check after the last read covers them
    // all.
    bool failed = false;

    const OJson *member(const char *name)
    {
        const auto it = map.find(name);
        if (it == map.end() || it->is_null())
            return nullptr;
        // Points into the map itself; nothing is copied.
        return &*it;
    }

    // An absent member leaves out as it was, which is how defaults survive; an empty string counts
    // as present and replaces the default.
    void text(const char *name, QString &out)
    {
        if (const OJson *v = member(name)) {
            if (!v->is_string()) {
                failed = true;
                return;
            }
            out = fromStd(v->get<std::string>());
        }
    }

    void boolean(const char *name, bool &out)
    {
        if (const OJson *v = member(name)) {
            if (!v->is_boolean()) {
                failed = true;
                return;
            }
            out = v->get<bool>();
        }
    }

    // Any JSON number, truncated toward zero (and kept inside the integer range).
    void integer(const char *name, int &out)
    {
        if (const OJson *v = member(name)) {
            if (!v->is_number()) {
                failed = true;
                return;
            }
            const double d = std::trunc(v->get<double>());
            constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
            // Clamped before the cast, because converting an out-of-range double to int is
            // undefined: 1400.9 gives 1400, 3000000000 gives 2147483647.
            out = int(std::clamp(d, lo, hi));
        }
    }

    // Exact member name; an unknown name gives fallback.
    template<typename E>
    void enumeration(const char *name, E &out, E fallback)
    {
        QString s;
        bool present = member(name) != nullptr;
        text(name, s);
        // With nothing usable read, out keeps its value; fallback is for a string that names no
        // member.
        if (!present || failed)
            return;
        bool ok = false;
        const int v = QMetaEnum::fromType<E>().keyToValue(s.toLatin1().constData(), &ok);
        // The name is compared again after the lookup because keyToValue also accepts
        // scope-qualified keys; only the bare spelling that enumName writes passes. "rose" is
        // taken, "Rose" gives fallback.
        out = ok && s == enumName(E(v)) ? E(v) : fallback;
    }

    void textList(const char *name, QStringList &out)
    {
        if (const OJson *v = member(name)) {
            if (!v->is_array()) {
                failed = true;
                return;
            }
            out.clear();
            for (const auto &item : *v) {
                // Items that are not strings are skipped without failing the record: ["a", 5, "b"]
                // gives a and b.
                if (item.is_string())
                    out.append(fromStd(item.get<std::string>()));
            }
        }
    }
};

} // namespace

AppSettings::AppSettings()
    : backendOrigin(QString::fromUtf8(build::kDefaultBackendOrigin))
{
}

QString AppSettings::remoteDns() const
{
    static const QStringList known = {QStringLiteral("1.1.1.1"), QStringLiteral("8.8.8.8"),
                                      QStringLiteral("9.9.9.9"), QStringLiteral("94.140.14.14")};
    // The match is exact, so even a stray space selects the first entry; the order of the list
    // therefore matters.
    const QString host = known.contains(tunnelDns) ? tunnelDns : known.first();
    return QStringLiteral("https://%1/dns-query").arg(host);
}

OJson AppSettings::toJson() const
{
    OJson packages = OJson::array();
    for (const QString &p : splitPackages)
        packages.push_back(toStd(p));
    OJson j = OJson::object();
    j["backendOrigin"] = toStd(backendOrigin);
    j["tunnelDns"] = toStd(tunnelDns);
    // Stored by name, so reordering enumerators keeps old records readable, while renaming one
    // sends its stored value to the fallback.
    j["splitMode"] = toStd(enumName(splitMode));
    j["splitPackages"] = std::move(packages);
    j["autoUpdateSubs"] = autoUpdateSubs;
    j["autoPing"] = autoPing;
    j["hasFreeAccess"] = hasFreeAccess;
    j["lastConnectTabIndex"] = lastConnectTabIndex;
    j["language"] = toStd(enumName(language));
    j["themeMode"] = toStd(enumName(themeMode));
    j["accent"] = toStd(enumName(accent));
    j["routingMode"] = toStd(enumName(routingMode));
    j["killSwitch"] = killSwitch;
    j["tunStack"] = toStd(tunStack);
    j["mtu"] = mtu;
    j["ipv6"] = ipv6;
    j["allowLan"] = allowLan;
    j["enableMux"] = enableMux;
    j["muxProtocol"] = toStd(muxProtocol);
    j["enableFragment"] = enableFragment;
    j["enableFakedns"] = enableFakedns;
    j["reduceEffects"] = reduceEffects;
    j["simpleTheme"] = simpleTheme;
    return j;
}

// Members with unknown names are ignored. An empty object yields the defaults, except that
// language is system instead of en.
std::optional<AppSettings> AppSettings::fromJson(const OJson &map)
{
    if (!map.is_object())
        return std::nullopt;
    AppSettings s;
    s.language = AppLanguage::system; // a missing language follows the system
    Reader r{map};
    r.text("backendOrigin", s.backendOrigin);
    r.text("tunnelDns", s.tunnelDns);
    r.enumeration("splitMode", s.splitMode, SplitMode::off);
    r.textList("splitPackages", s.splitPackages);
    r.boolean("autoUpdateSubs", s.autoUpdateSubs);
    r.boolean("autoPing", s.autoPing);
    r.boolean("hasFreeAccess", s.hasFreeAccess);
    r.integer("lastConnectTabIndex", s.lastConnectTabIndex);
    r.enumeration("language", s.language, AppLanguage::system);
    QString theme;
    const bool hasTheme = r.member("themeMode") != nullptr;
    r.text("themeMode", theme);
    // Any string other than exactly "light" selects dark; an absent member keeps the default.
    if (hasTheme)
        s.themeMode = theme == QLatin1String("light") ? ThemeMode::light : ThemeMode::dark;
    r.enumeration("accent", s.accent, AppAccent::violet);
    r.enumeration("routingMode", s.routingMode, RoutingMode::global);
    r.boolean("killSwitch", s.killSwitch);
    r.text("tunStack", s.tunStack);
    r.integer("mtu", s.mtu);
    r.boolean("ipv6", s.ipv6);
    r.boolean("allowLan", s.allowLan);
    r.boolean("enableMux", s.enableMux);
    r.text("muxProtocol", s.muxProtocol);
    r.boolean("enableFragment", s.enableFragment);
    r.boolean("enableFakedns", s.enableFakedns);
    r.boolean("reduceEffects", s.reduceEffects);
    r.boolean("simpleTheme", s.simpleTheme);
    if (r.failed)
        return std::nullopt;
    return s;
}

} // namespace zelvo
