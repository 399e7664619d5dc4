#pragma once

// The short texts a config row shows beside its name: the protocol label and its colour, the
// colour of a latency, and the server host with its middle hidden. Pure functions of the config
// text, cheap enough to run for every row of a long list; none of them throws.

#include "util/Json.h"

#include <QString>
#include <optional>

namespace zelvo {

// The protocol label of a config text: "VLESS", "VMESS", "TROJAN", "SS", "SSR", "HY2", "HY",
// "TUIC", "WG", "JSON" for other JSON, "?" for anything else.
QString configTypeLabel(const QString &text);

// The colour of a protocol label: "#AARRGGBB", or the name of a theme colour ("accentLight",
// "textFaint") that the view resolves.
QString typeColor(const QString &label);

// The theme colour of a latency in milliseconds: "pingGood" up to 750, "pingBad" above 1250,
// "pingMed" between.
QString pingColor(qint64 ms);

// The server host of a config text with its middle hidden ("1.***.***.4", "e***e.com"); empty
// when the text names no host.
QString maskedHost(const QString &text);

// The server address inside decoded JSON: an engine outbound's "server", a v2ray outbound's first
// "vnext" or "servers" address, or the first of these among an engine configuration's outbounds.
std::optional<QString> jsonServer(const OJson &value);

} // namespace zelvo
