#pragma once

#include <QFont>
#include <QStringList>

namespace zelvo {

// The faces that follow Vazirmatn, which has Latin and Arabic script only: one per platform for
// Cyrillic and one for Chinese, Japanese and Korean, so Russian and Chinese texts render in one
// consistent face instead of whatever the system picks per glyph.
QStringList fallbackFontFamilies();

// The app's font: Vazirmatn, then fallbackFontFamilies(). It also registers the fallbacks as
// Vazirmatn's substitutes, so texts that name Vazirmatn themselves (QML's font.family) fall back
// the same way. Call once, after the Vazirmatn files are added to the font database.
QFont appFont();

// Adds the Vazirmatn files built into the app to the font database, read where they lie in the
// program (no copy on the heap), and makes appFont() the application's font.
void loadAppFonts();

} // namespace zelvo
