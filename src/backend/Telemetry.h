#pragma once

#include "util/Json.h"

#include <QDateTime>
#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class ApiClient;

// The anonymous, signed heartbeat, sent at most once every 30 minutes.
class Telemetry : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kSpacingMs = 30 * 60 * 1000;

    struct Deps {
        std::function<std::shared_ptr<ApiClient>()> apiClient; // the current client, at each heartbeat
        std::function<QCoro::Task<QString>()> deviceId;
        std::function<QString()> appVersion; // the package version, without build number
        std::function<QString()> osVersion;
        std::function<QDateTime()> clock; // local time; default the system clock
        QString heartbeatKey;             // Base64 HMAC-SHA256 key
    };

    explicit Telemetry(Deps deps, QObject *parent = nullptr);

    // Sends one heartbeat unless one is in flight or the last success is under 30 minutes old.
    // Never fails.
    QCoro::Task<> heartbeat();

    bool sending() const { return m_sending; }
    std::optional<QDateTime> lastSent() const { return m_lastSent; }

    // The heartbeat body: deviceId, appVersion, platform, osVersion and the signature over
    // "zelvo-hb-v1|" + deviceId.
    static OJson heartbeatBody(const QString &deviceId, const QString &appVersion, const QString &osVersion,
                               const QString &heartbeatKey);

private:
    Deps m_deps;
    std::optional<QDateTime> m_lastSent;
    bool m_sending = false;
};

} // namespace zelvo
