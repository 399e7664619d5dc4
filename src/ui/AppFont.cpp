/*
 * Registers five weights of one font family from Qt resources and then installs a font made of
 * that family and the platform's fallbacks.
 */
#include "AppFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

namespace zelvo {

namespace {
const QString kPrimary = QStringLiteral("Vazirmatn");
} // namespace

QStringList fallbackFontFamilies()
{
#if defined(Q_OS_WIN)
    return {QStringLiteral("Segoe UI"), QStringLiteral("Microsoft YaHei")};
#else
    return {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC")};
#endif
}

QFont appFont()
{
    const QStringList fallbacks = fallbackFontFamilies();
    // insertSubstitutions() adds to the list already kept for a family, so the old list is dropped
    // first and the order below holds exactly.
    QFont::removeSubstitutions(kPrimary);
    QFont::insertSubstitutions(kPrimary, fallbacks);
    QFont font(kPrimary);
    font.setFamilies(QStringList{kPrimary} + fallbacks);
    return font;
}

void loadAppFonts()
{
    for (const char *weight : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold"}) {
        const QString path = QStringLiteral(":/fonts/Vazirmatn-%1.ttf").arg(QLatin1String(weight));
        const QResource file(path);
        // The files are stored uncompressed, so their bytes can be used in place.
        if (file.isValid() && file.compressionAlgorithm() == QResource::NoCompression)
            QFontDatabase::addApplicationFontFromData(
                QByteArray::fromRawData(reinterpret_cast<const char *>(file.data()), file.size()));
        else
            QFontDatabase::addApplicationFont(path);
    }
    // Comes after the loop so that the family is already in the font database when the application
    // takes the font.
    QGuiApplication::setFont(appFont());
}

} // namespace zelvo
