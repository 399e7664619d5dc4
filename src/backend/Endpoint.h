#pragma once

#include "util/Json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace zelvo {

// How an origin reaches the backend. Carried, stored and printed; no behaviour depends on it.
enum class EndpointType { direct, cfWorker, cfFront };

QString endpointTypeJsonName(EndpointType type); // "direct", "cf-worker", "cf-front"
EndpointType endpointTypeFromJsonName(const QString &name); // anything unknown: direct

// One backend origin. Equal (and hashed) by origin alone.
struct Endpoint {
    QString origin; // scheme, host, optional port; no trailing slash
    int priority = 0; // higher is preferred
    EndpointType type = EndpointType::direct;
    std::optional<QString> sni;        // carried and stored only
    std::optional<QString> hostHeader; // carried and stored only
    std::optional<QString> ip;         // IPv4 to which connections for this origin's host are pinned

    bool isValid() const; // origin starts with "https://" or "http://"
    QString host() const; // the origin's host; "" when it cannot be parsed
    std::optional<QString> pinnedIp() const; // ip when present and non-empty
    QString toString() const; // diagnostics: "Endpoint(cf-front https://x p100)"

    static Endpoint fromJson(const OJson &map);
    OJson toJson() const;

    bool operator==(const Endpoint &other) const { return origin == other.origin; }
};

inline size_t qHash(const Endpoint &e, size_t seed = 0) { return qHash(e.origin, seed); }

// Removes surrounding white space and every trailing "/".
QString normalizeOrigin(const QString &origin);

// The signed endpoint document.
struct EndpointDoc {
    int version = 1;
    qint64 issuedAt = 0; // only its order matters
    QList<Endpoint> endpoints;

    // The valid endpoints, highest priority first; equal priorities keep their order.
    QList<Endpoint> ranked() const;

    // Nothing when "endpoints" is neither a list nor absent. Entries that are not objects, and
    // endpoints that are not valid, are dropped.
    static std::optional<EndpointDoc> fromJson(const OJson &map);
    // UTF-8 JSON text of an object, then fromJson.
    static std::optional<EndpointDoc> fromPayloadBytes(const QByteArray &bytes);
    OJson toJson() const; // "v", "issued", "endpoints"
};

// The published form of the document: Base64 payload and its Ed25519 signature.
struct SignedEnvelope {
    QByteArray payload; // the decoded payload bytes
    QByteArray sig;

    // Nothing for text that is not a JSON object, an algorithm other than Ed25519, a missing or
    // non-text "payload"/"sig", or invalid Base64; error (when given) receives the reason.
    static std::optional<SignedEnvelope> parse(const QString &text, QString *error = nullptr);
};

// Checks the document publisher's signature against the compiled-in public key.
class EndpointVerifier
{
public:
    static constexpr auto kPlaceholderKey = "REPLACE_WITH_ED25519_PUBLIC_KEY_BASE64";

    explicit EndpointVerifier(QString publicKeyBase64);

    bool isConfigured() const; // key non-empty and not the placeholder
    bool verify(const SignedEnvelope &envelope) const; // never fails: false on any problem

private:
    QString m_key;
};

// Host name -> IPv4 address. Read by every pinned connection at the moment it is opened.
class EndpointPins
{
public:
    // The process-wide table.
    static EndpointPins &shared();

    std::optional<QString> ipFor(const QString &host) const;
    void setOne(const QString &host, const QString &ip);
    void removeOne(const QString &host);
    void replaceAll(const QHash<QString, QString> &pins);
    QHash<QString, QString> all() const { return m_pins; }

private:
    QHash<QString, QString> m_pins;
};

} // namespace zelvo
