#pragma once

#include "backend/BackendSettings.h"
#include "backend/Endpoint.h"
#include "backend/HttpClient.h"
#include "backend/Resolvers.h"
#include "backend/AppEnv.h"

#include <QObject>
#include <QSet>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace zelvo {

class AppStorage;

// Keeps the ranked pool of backend origins, chooses the current one, checks at start that it
// answers, refreshes the pool from the signed endpoint document, and moves to another origin or
// address when a request fails at the network level. Every move is published as an AppEnv.
class EndpointManager : public QObject
{
    Q_OBJECT
public:
    using OnEnv = std::function<AppEnv(const AppEnv &)>;
    using ReadManualOrigin = std::function<QCoro::Task<std::optional<QString>>()>;

    EndpointManager(OnEnv onEnv, ReadManualOrigin readManualOrigin, AppStorage *storage,
                    BackendSettings settings = BackendSettings::fromBuild(), QObject *parent = nullptr);
    ~EndpointManager() override;

    // Completes once the pool and the current origin are set from local reads; the health check
    // and the document refresh go on in the background (backgroundWorkFinished()).
    QCoro::Task<> initialize();
    // The origin to retry a failed request against, or nothing.
    QCoro::Task<std::optional<QString>> advanceOnFailure(QString failedOrigin);
    void reportSuccess(const QString &origin);

    // readManualOrigin of the app: the "backendOrigin" text of the stored settings record.
    static ReadManualOrigin settingsOriginReader(AppStorage *storage);

    // The two built-in endpoints, always part of the pool.
    QList<Endpoint> seeds() const;

    const QList<Endpoint> &pool() const { return m_pool; }
    std::optional<Endpoint> current() const { return m_current; }
    bool manualOverride() const { return m_manualOverride; }
    bool refreshing() const { return m_refreshing; }
    EndpointPins &pins() const { return m_settings.pinTable(); }

Q_SIGNALS:
    // The start-up health check and refresh have ended.
    void backgroundWorkFinished();
    // A pool refresh has ended (applied or not).
    void refreshFinished();

private:
    void apply(const Endpoint &endpoint);
    void setPool(const QList<Endpoint> &list);
    QList<Endpoint> mergeWithSeed(const std::optional<EndpointDoc> &doc) const;
    std::optional<Endpoint> pickCurrent(const std::optional<QString> &lastGood) const;
    QCoro::Task<std::optional<QString>> safeReadManual();
    QCoro::Task<std::optional<EndpointDoc>> loadCachedDoc();
    QCoro::Task<> healthCheckThenRefresh();
    QCoro::Task<bool> pickFirstReachable();
    QCoro::Task<bool> isHealthy(Endpoint endpoint);
    QCoro::Task<bool> canReach(Endpoint endpoint);
    QCoro::Task<> refreshPool();
    void startRefresh();
    void rememberLastGood(const QString &origin);

    OnEnv m_onEnv;
    ReadManualOrigin m_readManualOrigin;
    AppStorage *m_storage;
    BackendSettings m_settings;
    BootstrapResolver m_bootstrap;
    DohResolver m_doh;
    HttpClient m_healthClient;

    QList<Endpoint> m_pool;
    std::optional<Endpoint> m_current;
    bool m_manualOverride = false;
    bool m_refreshing = false;
    QSet<QString> m_dohTriedOrigins;
};

} // namespace zelvo
