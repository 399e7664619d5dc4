#pragma once

// Runs the tunnel engine for the service: as the engine user with only the capabilities a TUN
// interface needs, in a working directory of its own, in its own process group, and follows it
// through its control API as the desktop core does.

#include "tunnel/VpnCore.h"
#include "util/Json.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include <sys/types.h>

class QNetworkAccessManager;
class QTimer;

namespace zelvo::service {

class EngineSupervisor : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QString workBase;   // where the engine's working directories are made (root's, 0755)
        uid_t engineUid = 0;
        gid_t engineGid = 0;
        QString controller; // host:port of the engine's control API; empty: the tunnel's default
        std::chrono::milliseconds pollInterval{1000};
        std::chrono::milliseconds startLimit{25000}; // no answer for longer: "errCouldNotConnect"
        int missesTolerated = 3;                      // one more failed poll while connected is a drop
        std::chrono::milliseconds stopGrace{1000};    // from SIGTERM to SIGKILL
    };

    explicit EngineSupervisor(Options options, QObject *parent = nullptr);
    ~EngineSupervisor() override;

    VpnState state() const { return m_state; }
    const std::optional<QString> &message() const { return m_message; }
    VpnStats stats() const { return m_stats; }

    // Starts the engine with the configuration, first stopping one that runs. Nothing when under
    // way; the reason when the configuration is refused, and then nothing changes.
    std::optional<QString> start(OJson config);
    // Stops the engine; `disconnected` follows once it is gone.
    void stop();
    // Ends the engine at once and waits for it (bounded): for the service's exit.
    void shutdownNow();

    // Removes working directories that an earlier run of the service left behind.
    static int removeLeftoverWorkDirs(const QString &workBase);
    // The command that runs the engine as the given user with the tunnel's capabilities only.
    static QStringList dropPrivilegesCommand(const QString &setpriv, uid_t uid, gid_t gid);

Q_SIGNALS:
    // The state changed (or a start was accepted): every client hears of it.
    void stateChanged();
    // Fresh counters while connected: for those who may read them.
    void statsChanged();

private:
    void setState(VpnState state, std::optional<QString> message = std::nullopt);
    void launch();
    bool controlPortFree() const;
    void terminateEngine();
    void onEngineFinished(QProcess *process, int exitCode, QProcess::ExitStatus status);
    void poll(quint64 generation);
    void cancelPoll();
    void removeWorkDir(const QString &dir);
    QString diagnoseEarlyExit(int exitCode, QProcess::ExitStatus status) const;

    Options m_options;
    VpnState m_state = VpnState::disconnected;
    std::optional<QString> m_message;
    VpnStats m_stats;
    std::optional<OJson> m_pending; // the configuration to run once the current engine is gone
    QString m_pendingDir;
    QPointer<QProcess> m_process;
    qint64 m_group = 0;
    QString m_workDir;
    QString m_secret;
    QByteArray m_output; // the engine's latest output, bounded
    QTimer *m_poller = nullptr;
    bool m_pollInFlight = false;
    QElapsedTimer m_startedAt;
    int m_misses = 0;
    quint64 m_generation = 0; // a newer start or a stop makes older polls stale
    std::unique_ptr<QNetworkAccessManager> m_http;
};

} // namespace zelvo::service
