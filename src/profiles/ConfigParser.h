#pragma once

#include "profiles/ProxyProfile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvo {

// Turns config texts (share links, JSON outbounds or engine configurations, WireGuard INI files,
// subscription bodies) into profiles. Pure functions of their input; nothing here throws, text
// that is not understood gives nothing.
class ConfigParser
{
public:
    // One config text: a share link of one of the eight schemes, WireGuard INI or JSON.
    static std::optional<ProxyProfile> parse(const QString &text);
    // A JSON object: a whole engine configuration, a v2ray outbound or an engine outbound.
    static std::optional<ProxyProfile> parseJson(const QString &text);
    // Any multi-config text: base64 or plain lines, a JSON array or object, an INI file.
    // With maxProfiles >= 0 it stops after maxProfiles + 1 profiles: more than maxProfiles in
    // the result means the text holds more than that.
    static QList<ProxyProfile> parseSubscription(const QString &text, qsizetype maxProfiles = -1);
    // The config texts (each profile's uri) of parseSubscription(text, maxProfiles), without
    // keeping the profiles: a body of lines is read one profile at a time.
    static QStringList subscriptionTexts(const QString &text, qsizetype maxProfiles = -1);

    // Information lines that subscription providers disguise as configs (memoised).
    static bool isInfoUri(const QString &text);
    static bool isPlaceholderHost(const QString &host);
};

// A key that identifies a server connection regardless of the config's name and of the order of
// its parameters. Lookups try the exact text first; this is the fallback.
QString connKey(const QString &uri);

// True when the text parses to a WireGuard profile (memoised).
bool isWireguardUri(const QString &uri);
// The latency shown for a WireGuard config: half the measured time, at least 1. Nothing for
// other configs or without a measurement.
std::optional<qint64> estimatedPingMs(const QString &uri, std::optional<qint64> ms);

} // namespace zelvo
