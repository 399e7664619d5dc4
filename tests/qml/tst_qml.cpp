// Runs the Qt Quick tests of this folder with the app's QML module and a service container over
// a store in a fresh directory.

#include "AppServices.h"
#include "fixtures/FakeKeychain.h"
#include "fixtures/TestHelpers.h"
#include "shell/ServiceContainer.h"

#include <QFontDatabase>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(ZelvonetPlugin)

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
        zelvo::AppServices::setContainer(m_container.get());
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Vazirmatn-Regular.ttf"));
    }
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

QUICK_TEST_MAIN_WITH_SETUP(zelvo_qml, Setup)
#include "tst_qml.moc"
