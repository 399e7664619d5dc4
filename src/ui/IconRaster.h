#pragma once

// The app's icon set (24 x 24 Material paths) as images: each icon is filled once per name,
// size in device pixels and colour, and kept in a small cache shared by every window.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSize>
#include <QString>
#include <QStringView>

#include <optional>

namespace zelvo::icons {

// The outline of SVG path data ("M10 2l4 4z ..."), or nothing when the data is malformed.
// Every command of SVG paths is read, arcs included; the path fills by the non-zero rule, as
// SVG does.
std::optional<QPainterPath> parseSvgPath(QStringView data);

// Whether the set has an icon of this name.
bool has(QStringView name);

// The set in its order: how many icons, and each one's name and path data.
int count();
QString nameAt(int index);
QString pathDataAt(int index);

// The icon's outline in its 24 x 24 box; empty for a name the set does not have.
QPainterPath outline(QStringView name);

// The icon filled in `color` on a transparent image of `pixels` (its 24 x 24 box scaled to
// it), premultiplied ARGB. A null image for an unknown name or an empty size. Repeated calls
// with the same arguments return the same image (same cacheKey()) while it stays cached.
// Safe to call from any thread (the scene graph's render threads call it).
QImage image(QStringView name, QSize pixels, const QColor &color);

// Images made since the process started (not counting answers from the cache).
int renderCount();

} // namespace zelvo::icons
