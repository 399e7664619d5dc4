#include "AppFont.h"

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
    QFont::removeSubstitutions(kPrimary);
    QFont::insertSubstitutions(kPrimary, fallbacks);
    QFont font(kPrimary);
    font.setFamilies(QStringList{kPrimary} + fallbacks);
    return font;
}

} // namespace zelvo
