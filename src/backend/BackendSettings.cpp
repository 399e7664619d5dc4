/*
 * Fills the backend settings from constants compiled into the build and picks the pin table to
 * use. Timeouts, certificates and pins keep their defaults from the struct.
 */
#include "backend/BackendSettings.h"

#include "backend/Endpoint.h"
#include "zelvo_build_settings.h"

namespace zelvo {

// The settings do not own a table set through pins; it must outlive its users.
EndpointPins &BackendSettings::pinTable() const { return pins ? *pins : EndpointPins::shared(); }

BackendSettings BackendSettings::fromBuild()
{
    BackendSettings s;
    s.defaultBackendOrigin = QString::fromUtf8(build::kDefaultBackendOrigin);
    s.seedFrontOrigin = QString::fromUtf8(build::kSeedFrontOrigin);
    // Trimming makes a value of only spaces empty, which counts as no pinned address.
    s.seedFrontIp = QString::fromUtf8(build::kSeedFrontIp).trimmed();
    s.publisherKey = QString::fromUtf8(build::kEndpointsPublicKey).trimmed();
    s.mirrors = {QString::fromUtf8(build::kEndpointsMirror1), QString::fromUtf8(build::kEndpointsMirror2)};
    s.dohProviders = {QString::fromUtf8(build::kDohProvider1), QString::fromUtf8(build::kDohProvider2),
                      QString::fromUtf8(build::kDohProvider3), QString::fromUtf8(build::kDohProvider4)};
    s.heartbeatKey = QString::fromUtf8(build::kHeartbeatKey).trimmed();
    s.freeAccessKey = QString::fromUtf8(build::kFreeAccessKey).trimmed();
    return s;
}

} // namespace zelvo
