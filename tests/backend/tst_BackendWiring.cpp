/*
 * Starts a service container against two local HTTP servers, opens its gate and lets the endpoint
 * manager finish its background work. It then moves the environment to the second server and looks
 * at what was replaced. The API client and the API object built on it must be new, while telemetry
 * and announcements must remain the same objects.
 */
#include "backend/ApiClient.h"
#include "backend/EndpointManager.h"
#include "fixtures/TestContainer.h"
#include "fixtures/TestHttpServer.h"
#include "shell/AuthGate.h"

#include <QSignalSpy>
#include <QTest>

using namespace zelvo;
using namespace zelvo::test;

// The backend services in the container, pointed at a local server.
class TestBackendWiring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newEnvironmentRebuildsTheApiClientOnly()
    {
        TestHttpServer front, other;
        QVERIFY(front.listen());
        QVERIFY(other.listen());
        front.setReply("/api/status", TestHttpServer::Reply::json("{}"));
        // Declared before the container, which is given a pointer to it, so it is destroyed after
        // the container.
        EndpointPins pins;
        TestContainerOptions options;
        BackendSettings &backend = options.services.backend;
        backend.seedFrontOrigin = front.origin();
        backend.defaultBackendOrigin = other.origin();
        // With no resolver or mirror configured, the two local servers are the only backend
        // addresses set here.
        backend.dohProviders.clear();
        backend.mirrors.clear();
        backend.pins = &pins;
        const TestContainer c = makeTestContainer(makeTestStores(), options);
        ServiceContainer &container = *c.get();

        // The gate opens once the manager has published its first origin.
        QSignalSpy done(container.endpointManager(), &EndpointManager::backgroundWorkFinished);
        container.authGate()->begin();
        QTRY_VERIFY(container.authGate()->ready());
        QCOMPARE(container.appEnv()->value().backendOrigin, front.origin());
        // The signal may already have fired while the gate was opening, and wait() only sees later
        // emissions, so the count is checked first.
        QVERIFY(done.count() || done.wait(15000));

        const auto client = container.apiClient();
        const auto api = container.zelvoApi();
        auto *telemetry = container.telemetry();
        auto *announcements = container.announcementService();
        QCOMPARE(client->baseUrl(), front.origin() + QStringLiteral("/api"));
        QCOMPARE(container.apiClient(), client); // unchanged while the environment is

        container.appEnv()->set(AppEnv::forOrigin(other.origin()));
        const auto rebuilt = container.apiClient();
        QVERIFY(rebuilt != client);
        QCOMPARE(rebuilt->baseUrl(), other.origin() + QStringLiteral("/api"));
        QVERIFY(container.zelvoApi() != api);
        QVERIFY(container.zelvoApi()->freeHandshake() != api->freeHandshake());
        QCOMPARE(container.zelvoApi()->client(), rebuilt);
        QCOMPARE(container.telemetry(), telemetry);
        QCOMPARE(container.announcementService(), announcements);
        QVERIFY(!container.appVersion().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBackendWiring)
#include "tst_BackendWiring.moc"
