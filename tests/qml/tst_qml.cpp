// Runs the Qt Quick tests of this folder with the app's QML module and a service container over
// a store in a fresh directory.

#include "AppServices.h"
#include "fixtures/FakeKeychain.h"
#include "fixtures/TestHelpers.h"
#include "shell/ServiceContainer.h"

#include <QFontDatabase>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(ZelvonetPlugin)

// A loopback port that counts the connections made to it, for tests that check that text from
// outside makes the app fetch nothing: QML sees it as the singleton ZelvoTest.Probe.
class Probe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(int connections READ connections NOTIFY connectionsChanged)
public:
    Probe()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->close();
                s->deleteLater();
                ++m_connections;
            }
            Q_EMIT connectionsChanged();
        });
    }
    int port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
Q_SIGNALS:
    void connectionsChanged();

private:
    QTcpServer m_server;
    int m_connections = 0;
};

class Setup : public QObject
{
    Q_OBJECT
    std::unique_ptr<zelvo::ServiceContainer> m_container;

public Q_SLOTS:
    void applicationAvailable()
    {
        zelvo::ServiceContainer::Options o;
        auto shared = std::make_shared<zelvo::test::FakeSecureStore::Shared>();
        o.secureStore = [shared] { return std::make_unique<zelvo::test::FakeSecureStore>(shared); };
        o.fileStorePath = zelvo::test::freshDir(QStringLiteral("qml")) + QStringLiteral("/store.json");
        m_container = std::make_unique<zelvo::ServiceContainer>(o);
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Vazirmatn-Regular.ttf"));
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        // Each test file's engine has its own App over the one container.
        zelvo::AppServices::provide(*engine, *m_container);
        // Made here, once the application (and its event loop) exists.
        if (!m_probe)
            m_probe = std::make_unique<Probe>();
        qmlRegisterSingletonInstance("ZelvoTest", 1, 0, "Probe", m_probe.get());
    }

private:
    std::unique_ptr<Probe> m_probe;
};

QUICK_TEST_MAIN_WITH_SETUP(zelvo_qml, Setup)
#include "tst_qml.moc"
