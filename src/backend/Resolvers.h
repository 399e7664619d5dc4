#pragma once

#include "backend/BackendSettings.h"
#include "backend/Endpoint.h"
#include "backend/HttpClient.h"

#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>

namespace zelvo {

// Fetches the signed endpoint document from the public mirrors, all at once; the first verified
// document wins.
class BootstrapResolver
{
public:
    explicit BootstrapResolver(const BackendSettings &settings);

    const EndpointVerifier &verifier() const { return m_verifier; }

    // The verified document, or nothing. Sends nothing when the verifier is not configured.
    QCoro::Task<std::optional<EndpointDoc>> fetch() const;

private:
    HttpClient m_http;
    EndpointVerifier m_verifier;
    QStringList m_sources;
};

// Asks DNS-over-HTTPS services, one after another, for a host's IPv4 addresses.
class DohResolver
{
public:
    explicit DohResolver(const BackendSettings &settings);

    // The A-record addresses of the first service that gives any, in its order; empty when none
    // does. Never fails.
    QCoro::Task<QStringList> resolveA(QString host) const;

    // The addresses in one service's JSON answer; empty for anything unusable.
    static QStringList addressesIn(const QByteArray &body);
    static bool isDottedQuad(const QString &text);

private:
    HttpClient m_http;
    QStringList m_providers;
};

} // namespace zelvo
