#pragma once

// One profile as the tunnel engine's JSON: an "outbounds" entry for every protocol but
// WireGuard, an "endpoints" entry for WireGuard. Objects are built in the engine's key order.

#include "profiles/ProxyProfile.h"

#include <stdexcept>

namespace zelvo {

// Thrown by toSingBoxOutbound for a WireGuard profile without a raw outbound.
class EngineStateError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

OJson toSingBoxOutbound(const ProxyProfile &profile, const QString &tag, bool fragment = false, bool mux = false,
                        const QString &muxProtocol = QStringLiteral("h2mux"));
OJson toSingBoxEndpoint(const ProxyProfile &profile, const QString &tag);

// Pieces of the outbound, exposed for the builders and tests.
namespace outbound {
bool isReality(const ProxyProfile &profile);
std::optional<OJson> tls(const ProxyProfile &profile, bool fragment);
std::optional<OJson> transport(const ProxyProfile &profile);
OJson multiplex(const QString &protocol);
QString asPrefix(const QString &address);
} // namespace outbound

} // namespace zelvo
