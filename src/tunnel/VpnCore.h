#pragma once

// The tunnel states and the interface of the core that runs the tunnel engine.

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

namespace zelvo {

// In this order; printed by member name.
enum class VpnState { disconnected, connecting, connected, disconnecting, error };
QString vpnStateName(VpnState state);

struct VpnStats {
    qint64 uploadTotal = 0;
    qint64 downloadTotal = 0;
    qint64 uploadSpeed = 0;   // bytes since the previous poll
    qint64 downloadSpeed = 0;

    friend bool operator==(const VpnStats &, const VpnStats &) = default;
};

// One event of the core's status stream: the new state, the counters (zero unless connected)
// and, with `error`, an error key or an engine log line.
struct VpnStatus {
    VpnState state = VpnState::disconnected;
    VpnStats stats;
    std::optional<QString> message;
};

// A failure of a platform interface: a code and a message.
class PlatformFailure : public std::exception
{
public:
    PlatformFailure(QString code, QString message)
        : code(std::move(code))
        , message(std::move(message))
        , m_what((this->code + QStringLiteral(": ") + this->message).toStdString())
    {
    }
    const char *what() const noexcept override { return m_what.c_str(); }

    QString code;
    QString message;

private:
    std::string m_what;
};

class VpnCore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual VpnState query() const = 0;
    // Starts the engine with the configuration text. Completes once the wrapper has been
    // launched; failures are reported as an `error` status, except unexpected file-system
    // failures, which are thrown. ownConfig and sessionLimitMinutes are not used on desktop.
    virtual QCoro::Task<> start(QString configJson, bool ownConfig, int sessionLimitMinutes) = 0;
    // Stops the engine and completes once it is down (bounded), then reports `disconnected`.
    virtual QCoro::Task<> stop() = 0;

Q_SIGNALS:
    // The status stream. Delivered asynchronously: never from inside a call into the core.
    void status(const zelvo::VpnStatus &event);
};

} // namespace zelvo
