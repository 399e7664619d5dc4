#pragma once

// Runs the tunnel engine through a wrapper script and follows it through its local control API.

#include "tunnel/VpnCore.h"
#include "util/Json.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QTimer;

namespace zelvo {

class DesktopVpnCore : public VpnCore
{
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds pollInterval{1000};
        std::chrono::milliseconds startLimit{25000}; // no answer for longer: "errCouldNotConnect"
        int missesTolerated = 3;                      // one more failed poll while connected is a drop
        std::chrono::milliseconds stopBound{15000};   // longest wait for the engine to go down
        std::chrono::milliseconds stopCheckInterval{250};
        QString controller = defaultController(); // host:port of the engine's control API
        // Command put before the wrapper to gain the rights a TUN interface needs. Unset: on
        // Linux, pkexec when the app is not root and the engine holds no file capabilities.
        std::optional<QStringList> elevateWith;
    };

    explicit DesktopVpnCore(QObject *parent = nullptr);
    explicit DesktopVpnCore(Options options, QObject *parent = nullptr);
    ~DesktopVpnCore() override;

    VpnState query() const override { return m_state; }
    QCoro::Task<> start(QString configJson, bool ownConfig, int sessionLimitMinutes) override;
    QCoro::Task<> stop() override;

    // Where this core keeps its files; empty before the first start.
    QString sessionDirectory() const { return m_sessionDir; }

    // Pieces, exposed for tests.
    static QString defaultController();
    static bool usesXhttp(const QString &configJson);
    static bool hasXhttpTransport(const OJson &value);
    // Adds {"external_controller": controller, "secret": secret} as "experimental"."clash_api",
    // keeping the other members; the text unchanged when it is not a JSON object.
    static QString withClashApi(const QString &configJson, const QString &controller, const QString &secret);
    static std::optional<QString> diagnoseExit(const QString &logPath);
    // The same for the engine's output as text.
    static std::optional<QString> diagnoseLog(QString content);
    static std::optional<QString> lastMeaningfulLine(const QString &text);
    // The counters of an answer of the control API's "/connections" (an object), the speeds
    // measured from the totals of the previous answer.
    static VpnStats statsFromConnections(const OJson &answer, qint64 previousUp, qint64 previousDown);
    // Removes the session directories of this user in tempDir whose app and wrapper are both
    // gone (those without a record of their processes once they are an hour old); the count.
    static int removeStaleSessions(const QString &tempDir);
    // Engines of this user still running a session configuration from tempDir whose app is gone
    // (or is this one): process ids. Only where the platform lists processes' command lines.
    static QList<qint64> leftoverEngines(const QString &tempDir);

private:
    void emitStatus(VpnState state, std::optional<QString> message = std::nullopt, VpnStats stats = {});
    QString ensureSessionDir();
    QCoro::Task<bool> spawnElevated(QString engine, QString config, QString ctrl, QString log, quint64 startSeq);
    void watchOneShotExit(QProcess *process, bool elevated);
    QString diagnoseEarlyExit(int exitCode, QProcess::ExitStatus exitStatus, bool elevated) const;
    // True once the control port can be taken, after stopping engines left by earlier sessions.
    QCoro::Task<bool> freeControlPort();
    static void endProcessGroup(qint64 group);
    QCoro::Task<> tick(quint64 startSeq);
    QCoro::Task<std::optional<OJson>> clashConnections();
    QCoro::Task<> waitForCoreDown();
    QCoro::Task<> waitForEarlierWrappers();
    void writeControl(const QByteArray &value);
    void cleanupTunnelFiles();
    void releaseSessionDir();
    void writePids(qint64 wrapperPid);
    void cancelTicker();

    Options m_options;
    VpnState m_state = VpnState::disconnected;
    QPointer<QProcess> m_process;          // the wrapper of the current start
    QList<QPointer<QProcess>> m_wrappers;  // every wrapper still running
    QTimer *m_ticker = nullptr;
    QString m_sessionDir;
    QString m_configFile;
    QString m_ctrlFile;
    QString m_stateFile; // where the wrapper of the current start reports its state
    QString m_logPath;
    QString m_secret;
    QElapsedTimer m_startedAt;
    qint64 m_lastDown = 0, m_lastUp = 0;
    int m_configSeq = 0;
    int m_misses = 0;
    quint64 m_startSeq = 0; // a newer start or a stop makes older asynchronous work stale
    std::unique_ptr<QNetworkAccessManager> m_http;
};

} // namespace zelvo
