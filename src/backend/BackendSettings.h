#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <chrono>

namespace zelvo {

class EndpointPins;

// Everything the backend services take from the build, gathered so that tests can point the
// services at loopback servers.
struct BackendSettings {
    QString defaultBackendOrigin; // the initial AppEnv and the second seed endpoint
    QString seedFrontOrigin;      // the CDN-fronted seed endpoint
    QString seedFrontIp;          // its pinned edge address; empty: none
    QString publisherKey;         // Base64 Ed25519 public key of the endpoint document
    QStringList mirrors;          // addresses of the signed endpoint document, in order
    QStringList dohProviders;     // DNS-over-HTTPS services up to their path, in order
    QString heartbeatKey;         // Base64 HMAC key; also the second free-access value
    QString freeAccessKey;        // Base64 first free-access value
    // Certificate authorities trusted for every backend connection; empty: the system's.
    QList<QSslCertificate> caCertificates;
    // The host -> address table of pinned connections.
    EndpointPins *pins = nullptr; // null: the process-wide table

    struct Timeouts {
        std::chrono::milliseconds bootstrap{8000};  // connect and receive, each
        std::chrono::milliseconds doh{6000};
        std::chrono::milliseconds health{6000};
        std::chrono::milliseconds apiConnect{20000};
        std::chrono::milliseconds apiReceive{30000};
        std::chrono::milliseconds apiOverall{30000}; // the whole request, however slowly it trickles
    } timeouts;

    EndpointPins &pinTable() const;

    // The values compiled into this build.
    static BackendSettings fromBuild();
};

} // namespace zelvo
