// The GUI entry point: start-up in a fixed order, then the event loop.

#include "AppServices.h"
#include "shell/ServiceContainer.h"

#include <QApplication>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(ZelvonetPlugin)

namespace {

void loadAppFonts()
{
    for (const char *weight : {"Regular", "Medium", "SemiBold", "Bold"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Vazirmatn-%1.ttf").arg(QLatin1String(weight)));
    QFont font(QStringLiteral("Vazirmatn"));
    QGuiApplication::setFont(font);
}

} // namespace

int main(int argc, char *argv[])
{
    // 1. The toolkit, so platform services may be used before the first frame.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zelvonet"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zelvonet"));
    QApplication::setQuitOnLastWindowClosed(true);
    loadAppFonts();

    // 2.-3. Window and tray set-up arrive with the desktop integration; orientation has no
    // meaning on the desktop.

    // 4.-5. The provider container, alive until the process ends.
    zelvo::ServiceContainer container;
    zelvo::AppServices::setContainer(&container);

    // 7. The root view. A root that cannot be built shows its error instead.
    QQmlApplicationEngine engine;
    QStringList errors;
    QObject::connect(&engine, &QQmlApplicationEngine::warnings, &engine, [&errors](const QList<QQmlError> &list) {
        for (const QQmlError &e : list)
            errors.append(e.toString());
    });
    engine.load(QUrl(QStringLiteral("qrc:/Zelvonet/qml/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        engine.setInitialProperties({{QStringLiteral("message"), errors.join(QLatin1Char('\n'))}});
        engine.load(QUrl(QStringLiteral("qrc:/Zelvonet/qml/ErrorWindow.qml")));
        if (engine.rootObjects().isEmpty())
            return 1;
    }
    return app.exec();
}
