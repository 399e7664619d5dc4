/*
 * Runs the endpoint manager against four local HTTP servers that play the fronted origin, the
 * direct origin, the DNS-over-HTTPS resolver and the document mirror. Each test changes the
 * settings or the stored values first, then builds a manager, starts it, and reads the outcome
 * from the pool, the pins, the published environments, the secure store and the servers' counters.
 * The order matters: init() must have the servers listening before settings() reads their ports,
 * and stored values must be in place before the manager starts. The tests cover the first start, a
 * manual override, signed document refresh and failover.
 */
#include "SignedDocs.h"
#include "backend/EndpointManager.h"
#include "fixtures/TestHelpers.h"
#include "fixtures/TestHttpServer.h"
#include "fixtures/TestStores.h"
#include "storage/AppStorage.h"

#include <QSignalSpy>
#include <QTest>

using namespace zelvo;
using namespace zelvo::test;
using Reply = TestHttpServer::Reply;

// Every origin here is either 127.0.0.1 or a made-up name pinned to it, so nothing ever asks
// the system resolver.
class TestEndpointManager : public QObject
{
    Q_OBJECT

    TestStores m_stores;
    // Managers get this as a raw pointer, so it has to outlive the manager of the running test.
    std::unique_ptr<AppStorage> m_storage;
    std::vector<std::unique_ptr<AppStorage>> m_oldStorages;
    // Made anew in init(), so ports differ and connection and request counts start from zero for
    // each test or data row.
    std::unique_ptr<TestHttpServer> m_front, m_direct, m_doh, m_mirror;
    EndpointPins m_pins;
    // Environments in the order the manager published them; tests clear it to look at one step
    // alone.
    QList<AppEnv> m_published;
    Publisher m_publisher;

    // The front seed has a made-up name that can only be reached through its pinned address, while
    // the other three servers are addressed directly. Call it after init(), because the ports are
    // read here.
    BackendSettings settings()
    {
        BackendSettings s;
        s.seedFrontOrigin = QStringLiteral("http://front.zelvo.test:%1").arg(m_front->port());
        s.seedFrontIp = QStringLiteral("127.0.0.1");
        s.defaultBackendOrigin = m_direct->origin();
        s.dohProviders = {m_doh->origin() + QStringLiteral("/dns-query")};
        s.mirrors = {m_mirror->origin() + QStringLiteral("/endpoints.json")};
        // The verifier counts this key as unconfigured, so no document is fetched unless a test
        // sets the publisher's key instead.
        s.publisherKey = QString::fromLatin1(EndpointVerifier::kPlaceholderKey);
        s.pins = &m_pins;
        s.timeouts.health = s.timeouts.doh = s.timeouts.bootstrap = std::chrono::milliseconds(2000);
        return s;
    }

    // The publish callback records the environment and returns it unchanged, which stands for a
    // publication accepted as it is.
    std::unique_ptr<EndpointManager> makeManager(const BackendSettings &s)
    {
        return std::make_unique<EndpointManager>(
            [this](const AppEnv &env) {
                m_published.append(env);
                return env;
            },
            EndpointManager::settingsOriginReader(m_storage.get()), m_storage.get(), s);
    }

    // Starts the manager and waits for its background health check and refresh.
    void start(EndpointManager &manager)
    {
        // The spy must exist before initialize(), since the background work can finish while that
        // call is still being awaited.
        QSignalSpy done(&manager, &EndpointManager::backgroundWorkFinished);
        await(manager.initialize());
        // A manual override does no background work, so waiting for the signal would run into the
        // 15 second limit and fail.
        if (!manager.manualOverride())
            QVERIFY(done.count() == 1 || done.wait(15000));
    }

    static QStringList origins(const QList<Endpoint> &list)
    {
        QStringList out;
        for (const auto &e : list)
            out << e.origin;
        return out;
    }

    // Builds a resolver reply with one type 1 (A) record per address. Two addresses give
    // {"Answer":[{...},{...}]} with a comma before the second only; an empty list gives an empty
    // Answer, which means no address was found.
    void setDohAnswer(const QStringList &addresses)
    {
        QByteArray answer = "{\"Answer\":[";
        for (int i = 0; i < addresses.size(); ++i)
            answer += (i ? "," : "") + QByteArray("{\"type\":1,\"data\":\"") + addresses[i].toLatin1() + "\"}";
        m_doh->setReply("/dns-query", Reply::json(answer + "]}"));
    }

    // Reads the store's values directly, past AppStorage. Writes the manager does not await may
    // land later, so those are compared with QTRY_COMPARE.
    QString stored(const char *key) { return m_stores.secure->values.value(QString::fromLatin1(key)); }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so rows do not see
    // each other's stores, pins or requests.
    void init()
    {
        m_stores = makeTestStores(QStringLiteral("endpoints"));
        // The previous test's storage stays: writes the manager does not await may still run.
        if (m_storage)
            m_oldStorages.push_back(std::move(m_storage));
        m_storage = m_stores.storage();
        m_front = std::make_unique<TestHttpServer>();
        m_direct = std::make_unique<TestHttpServer>();
        m_doh = std::make_unique<TestHttpServer>();
        m_mirror = std::make_unique<TestHttpServer>();
        for (auto *s : {m_front.get(), m_direct.get(), m_doh.get(), m_mirror.get()})
            QVERIFY(s->listen());
        m_front->setReply("/api/status", Reply::json("{}"));
        m_direct->setReply("/api/status", Reply::json("{}"));
        // By default the resolver knows no address; tests that need one set it later.
        setDohAnswer({});
        m_pins.replaceAll({});
        m_published.clear();
    }

    // Nothing stored: the two seeds, the CDN-fronted one current and published before any
    // network activity; the health check reaches it through its pin.
    void firstStart()
    {
        auto s = settings();
        // Stays -1 if nothing is ever published, so the comparison with 0 below also proves that
        // the callback ran.
        int connectionsWhenPublished = -1;
        // Built by hand rather than with makeManager(), because the connection counts have to be
        // read inside the callback, at the moment of the first publication.
        auto manager = std::make_unique<EndpointManager>(
            [&](const AppEnv &env) {
                if (m_published.isEmpty())
                    connectionsWhenPublished = m_front->connectionCount() + m_direct->connectionCount()
                                               + m_doh->connectionCount() + m_mirror->connectionCount();
                m_published.append(env);
                return env;
            },
            EndpointManager::settingsOriginReader(m_storage.get()), m_storage.get(), s);
        start(*manager);
        QCOMPARE(origins(manager->pool()), (QStringList{s.seedFrontOrigin, s.defaultBackendOrigin}));
        QCOMPARE(manager->pool().first().type, EndpointType::cfFront);
        QCOMPARE(manager->current()->origin, s.seedFrontOrigin);
        QCOMPARE(connectionsWhenPublished, 0);
        QCOMPARE(m_published.first(), AppEnv::forOrigin(s.seedFrontOrigin));
        QCOMPARE(m_front->requests().first().header("host"), QByteArray("front.zelvo.test:") + QByteArray::number(m_front->port()));
        QCOMPARE(m_front->requests().first().header("user-agent"), QByteArray("Zelvonet/1.0"));
        QCOMPARE(m_pins.ipFor(QStringLiteral("front.zelvo.test")), std::optional<QString>(QStringLiteral("127.0.0.1")));
        QCOMPARE(m_mirror->connectionCount(), 0); // no key, no document fetch
        QCOMPARE(m_doh->connectionCount(), 0);
    }

    // Data functions run before init(), when this row's servers do not exist yet. The test
    // therefore replaces DEFAULT with the direct server's origin once its port is known.
    void manualOverride_data()
    {
        QTest::addColumn<QString>("settingsRecord");
        QTest::addColumn<QString>("expectedOverride"); // empty: none
        // A null record means that nothing is stored at all, unlike the rows whose record is
        // present but unusable.
        QTest::newRow("no settings") << QString() << QString();
        QTest::newRow("settings without backendOrigin") << "{\"language\":\"fa\"}" << QString();
        QTest::newRow("the default origin") << "{\"backendOrigin\":\"DEFAULT\"}" << QString();
        QTest::newRow("blank") << "{\"backendOrigin\":\"   \"}" << QString();
        QTest::newRow("own origin with trailing slashes")
            << "{\"backendOrigin\":\"  http://127.0.0.1:1/// \"}" << "http://127.0.0.1:1";
        QTest::newRow("settings not JSON") << "{oops" << QString();
    }
    void manualOverride()
    {
        QFETCH(QString, settingsRecord);
        QFETCH(QString, expectedOverride);
        auto s = settings();
        if (!settingsRecord.isNull())
            m_stores.secure->values.insert(QStringLiteral("zelvo_settings"), QString(settingsRecord).replace(QStringLiteral("DEFAULT"), s.defaultBackendOrigin));
        auto manager = makeManager(s);
        start(*manager);
        if (expectedOverride.isEmpty()) {
            QVERIFY(!manager->manualOverride());
            QCOMPARE(manager->pool().size(), 2);
            return;
        }
        QVERIFY(manager->manualOverride());
        QCOMPARE(origins(manager->pool()), QStringList{expectedOverride});
        QCOMPARE(manager->pool().first().priority, 1000);
        QCOMPARE(m_published, QList<AppEnv>{AppEnv::forOrigin(expectedOverride)});
        // With an override, not even the front seed's own pin is registered.
        QVERIFY(m_pins.all().isEmpty());
        // No failover, no health check, no refresh.
        QCOMPARE(await(manager->advanceOnFailure(expectedOverride)), std::nullopt);
        manager->reportSuccess(expectedOverride);
        QTest::qWait(100); // no event to await: the check is that nothing connects or is written
        QCOMPARE(m_front->connectionCount() + m_direct->connectionCount() + m_doh->connectionCount(), 0);
        QVERIFY(!m_stores.secure->values.contains(QStringLiteral("zelvo_endpoint_last_good")));
    }

    // A newer signed document replaces a seed's values and joins the pool; it is cached in its
    // written form. An equal issue stamp is not applied.
    void documentRefresh_data()
    {
        QTest::addColumn<qint64>("cachedIssued"); // -1: nothing cached
        QTest::addColumn<bool>("applied");
        QTest::newRow("nothing cached") << qint64(-1) << true;
        // The served document has stamp 10, so only a cached stamp below that, such as 9, lets it
        // through.
        QTest::newRow("older cached") << qint64(9) << true;
        QTest::newRow("equal stamp") << qint64(10) << false;
        QTest::newRow("newer cached") << qint64(11) << false;
    }
    void documentRefresh()
    {
        QFETCH(qint64, cachedIssued);
        QFETCH(bool, applied);
        auto s = settings();
        // A real key makes the verifier configured, and that is what turns the mirror fetch on.
        s.publisherKey = m_publisher.publicKeyBase64();
        // The cache holds the bare document, not the signed envelope the mirror serves.
        const QString cachedDoc = QStringLiteral("{\"v\":1,\"issued\":%1,\"endpoints\":[{\"origin\":\"http://cached.zelvo.test\",\"priority\":10,\"type\":\"direct\"}]}").arg(cachedIssued);
        if (cachedIssued >= 0)
            m_stores.secure->values.insert(QStringLiteral("zelvo_endpoints_doc"), cachedDoc);
        // The served document demotes the front seed (another priority and no pin) and adds one.
        const QByteArray payload = "{\"v\":1,\"issued\":10,\"endpoints\":["
                                   "{\"origin\":\"" + s.seedFrontOrigin.toLatin1() + "/\",\"priority\":20,\"type\":\"cf-front\",\"ip\":\"127.0.0.1\"},"
                                   "{\"origin\":\"http://new.zelvo.test\",\"priority\":70,\"type\":\"cf-worker\"}]}";
        m_mirror->setReply("/endpoints.json", Reply::text(m_publisher.envelope(payload)));

        auto manager = makeManager(s);
        start(*manager);
        // The mirror is asked once in every row: whether the document is newer is only known after
        // it has been fetched.
        QCOMPARE(m_mirror->requestCount(), 1);
        if (applied) {
            // The new origin leads with 70 and the front seed drops to the end with 20. The served
            // front origin ends in a slash, yet it replaces the seed instead of adding a fourth
            // entry, because origins are compared in their cleaned form.
            QCOMPARE(origins(manager->pool()), (QStringList{"http://new.zelvo.test", s.defaultBackendOrigin, s.seedFrontOrigin}));
            QCOMPARE(manager->pool().last().priority, 20);
            const auto cached = parseJson(stored("zelvo_endpoints_doc"));
            QVERIFY(cached);
            QCOMPARE((*cached)["issued"].get<qint64>(), 10);
            // Only the document's own two entries are cached; the direct seed is in the pool but
            // not in the document.
            QCOMPARE((*cached)["endpoints"].size(), 2u);
            // The current origin is still in the pool: it stays.
            QCOMPARE(manager->current()->origin, s.seedFrontOrigin);
        } else {
            // The cached document still feeds the pool when the served one is turned down. Its
            // origin has priority 10 and ranks behind both seeds.
            QCOMPARE(origins(manager->pool()), (QStringList{s.seedFrontOrigin, s.defaultBackendOrigin, "http://cached.zelvo.test"}));
            QCOMPARE(stored("zelvo_endpoints_doc"), cachedDoc);
        }
    }

    // The current origin does not answer: the first reachable pool entry takes over and is
    // remembered.
    void unreachableCurrentMovesOn()
    {
        auto s = settings();
        s.seedFrontOrigin = QStringLiteral("http://127.0.0.1:%1").arg(refusingPort());
        auto manager = makeManager(s);
        start(*manager);
        QCOMPARE(manager->current()->origin, s.defaultBackendOrigin);
        QCOMPARE(m_published.last(), AppEnv::forOrigin(s.defaultBackendOrigin));
        // The manager does not await this write, so the test polls for it.
        QTRY_COMPARE(stored("zelvo_endpoint_last_good"), s.defaultBackendOrigin);
        // The failing host is looked up even though it is already an address. The empty answer
        // offers nothing new, which leaves the next pool entry.
        QCOMPARE(m_doh->requests().first().query(), QByteArray("name=127.0.0.1&type=A"));
    }

    // advanceOnFailure over the pool [front (pinned), other (p90), direct seed].
    void advanceOnFailure_data()
    {
        QTest::addColumn<QString>("failed"); // "front", "other", "direct" or an origin outside the pool
        QTest::addColumn<QStringList>("dohAnswer");
        QTest::addColumn<QString>("expected"); // "" for nothing
        QTest::addColumn<QString>("expectedPin"); // pin of the expected origin's host afterwards
        QTest::newRow("new address from DNS-over-HTTPS: same origin")
            << "front" << QStringList{"127.0.0.1", "198.51.100.4"} << "front" << "198.51.100.4";
        // The expected pin is empty because the next entry has no address of its own: moving to it
        // must also drop the stale pin set in the test.
        QTest::newRow("DNS-over-HTTPS only repeats the pin: next entry")
            << "front" << QStringList{"127.0.0.1"} << "other" << "";
        QTest::newRow("last entry wraps to the first") << "direct" << QStringList{} << "front" << "127.0.0.1";
        QTest::newRow("origin outside the pool: the first entry") << "http://gone.zelvo.test" << QStringList{} << "front" << "127.0.0.1";
    }
    void advanceOnFailure()
    {
        QFETCH(QString, failed);
        QFETCH(QStringList, dohAnswer);
        QFETCH(QString, expected);
        QFETCH(QString, expectedPin);
        auto s = settings();
        // Priority 90 places this origin between the two seeds. It comes from the cache, so no
        // publisher key is needed.
        m_stores.secure->values.insert(QStringLiteral("zelvo_endpoints_doc"),
                                QStringLiteral("{\"v\":1,\"issued\":1,\"endpoints\":[{\"origin\":\"http://other.zelvo.test\",\"priority\":90}]}"));
        auto manager = makeManager(s);
        start(*manager);
        const QHash<QString, QString> names{{"front", s.seedFrontOrigin}, {"other", "http://other.zelvo.test"}, {"direct", s.defaultBackendOrigin}};
        // A name missing from the table is used as the origin itself, which is how the row outside
        // the pool works.
        const QString failedOrigin = names.value(failed, failed);
        const QString expectedOrigin = names.value(expected);
        // Set after the start, so that the health check runs with an empty answer and only
        // advanceOnFailure() meets these addresses.
        setDohAnswer(dohAnswer);
        m_pins.setOne(QStringLiteral("other.zelvo.test"), QStringLiteral("192.0.2.1")); // a stale pin
        m_published.clear();

        const auto next = await(manager->advanceOnFailure(failedOrigin));
        QCOMPARE(next, std::optional<QString>(expectedOrigin));
        QCOMPARE(manager->current()->origin, expectedOrigin);
        // Exactly one publication is expected, even in the row where the origin stays the same and
        // only its pin changes.
        QCOMPARE(m_published, QList<AppEnv>{AppEnv::forOrigin(expectedOrigin)});
        const QString host = QUrl(expectedOrigin).host();
        // A missing pin turns into a null string, which compares equal to the empty string in the
        // table.
        QCOMPARE(m_pins.ipFor(host).value_or(QString()), expectedPin);
    }

    // The DNS-over-HTTPS chance is spent once per origin until a success gives it back.
    void dohChanceReturnsAfterSuccess()
    {
        auto s = settings();
        auto manager = makeManager(s);
        start(*manager);
        setDohAnswer({QStringLiteral("198.51.100.4")});
        QCOMPARE(await(manager->advanceOnFailure(s.seedFrontOrigin)), std::optional<QString>(s.seedFrontOrigin));
        QCOMPARE(m_doh->requestCount(), 1);
        // The same failure now moves on to the next entry, without another lookup.
        QCOMPARE(await(manager->advanceOnFailure(s.seedFrontOrigin)), std::optional<QString>(s.defaultBackendOrigin));
        QCOMPARE(m_doh->requestCount(), 1); // spent
        // Success on an origin that is not current makes it current again, stores it as last good
        // and restores its lookup.
        manager->reportSuccess(s.seedFrontOrigin);
        QCOMPARE(manager->current()->origin, s.seedFrontOrigin);
        QTRY_COMPARE(stored("zelvo_endpoint_last_good"), s.seedFrontOrigin);
        m_pins.setOne(QStringLiteral("front.zelvo.test"), QStringLiteral("127.0.0.1"));
        QCOMPARE(await(manager->advanceOnFailure(s.seedFrontOrigin)), std::optional<QString>(s.seedFrontOrigin));
        QCOMPARE(m_doh->requestCount(), 2);
    }

    // A pool of one whose origin failed and whose second chance is spent has nowhere to go.
    void poolOfOneHasNoCandidate()
    {
        auto s = settings();
        // Two seeds with the same origin collapse into one pool entry.
        s.seedFrontOrigin = s.defaultBackendOrigin;
        s.seedFrontIp.clear();
        auto manager = makeManager(s);
        start(*manager);
        QCOMPARE(manager->pool().size(), 1);
        QCOMPARE(await(manager->advanceOnFailure(s.defaultBackendOrigin)), std::nullopt); // DoH gives nothing
        QCOMPARE(await(manager->advanceOnFailure(s.defaultBackendOrigin)), std::nullopt); // chance spent
        // A lookup that finds nothing still uses up the chance, so the second call sends no
        // request.
        QCOMPARE(m_doh->requestCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestEndpointManager)
#include "tst_EndpointManager.moc"
