#pragma once

// The outcome of one latency measurement.

#include <QString>
#include <optional>

namespace zelvo {

struct PingResult {
    std::optional<int> delay;     // milliseconds; present exactly when the measurement succeeded
    std::optional<QString> error; // why it failed

    static PingResult ok(int ms) { return {ms, std::nullopt}; }
    static PingResult failed(const QString &error) { return {std::nullopt, error}; }
    bool operator==(const PingResult &) const = default;
};

// The error texts measurements produce themselves; other errors are the socket's, the TLS
// layer's, a server's status line or the ping engine's message.
namespace pingError {
inline QString invalidConfig() { return QStringLiteral("invalid config"); }
inline QString timeout() { return QStringLiteral("i/o timeout"); }
inline QString closed() { return QStringLiteral("connection closed (EOF)"); }
inline QString rejected() { return QStringLiteral("handshake rejected"); }
inline QString unreachable() { return QStringLiteral("unreachable"); }
} // namespace pingError

} // namespace zelvo
