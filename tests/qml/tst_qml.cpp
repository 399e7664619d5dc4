// Runs the Qt Quick tests of this folder with the app's QML module and a service container over
// a store in a fresh directory.

#include "AppServices.h"
#include "QmlImports.h"
#include "fixtures/TestContainer.h"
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
    zelvo::test::TestContainer m_container;

public Q_SLOTS:
    void applicationAvailable()
    {
        m_container = zelvo::test::makeTestContainer(zelvo::test::makeTestStores(QStringLiteral("qml")));
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Vazirmatn-Regular.ttf"));
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        zelvo::importAppModules(*engine);
        // Each test file's engine has its own App over the one container.
        zelvo::AppServices::provide(*engine, *m_container.get());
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
