#include "QmlImports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>

#include "zelvo_build_settings.h"

namespace zelvo {

void importAppModules(QQmlEngine &engine)
{
    // Only folders of the app's own installation (or build), never one named from outside.
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const char *dir : build::kQmlPluginDirs) {
        const QString path = QDir::cleanPath(bin.absoluteFilePath(QString::fromUtf8(dir)));
        if (QFileInfo(path).isDir())
            engine.addImportPath(path);
    }
    // Added last, so it is searched first: "Zelvonet" always comes from the program itself.
    engine.addImportPath(QStringLiteral("qrc:/"));
}

} // namespace zelvo
