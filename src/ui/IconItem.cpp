/*
 * Draws an icon as a single textured node of the Qt Quick scene graph. The setters and the
 * geometry and pixel ratio hooks only record a change and call update(); the scene graph later
 * calls updatePaintNode(), which fetches the image from the icon cache and rebuilds the texture
 * only when that image is a different one.
 */
#include "IconItem.h"

#include "IconRaster.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QSet>

#include <cmath>

namespace zelvo {

IconItem::IconItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void IconItem::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    if (!name.isEmpty() && !icons::has(name)) {
        // Said once per name: a misspelt icon shows as a gap.
        static QSet<QString> reported;
        if (!reported.contains(name)) {
            reported.insert(name);
            qWarning("[ui] no icon named \"%s\"", qPrintable(name));
        }
    }
    update();
    Q_EMIT nameChanged();
}

void IconItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void IconItem::setMirror(bool mirror)
{
    if (mirror == m_mirror)
        return;
    m_mirror = mirror;
    update();
    Q_EMIT mirrorChanged();
}

bool IconItem::known() const
{
    return icons::has(m_name);
}

void IconItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone needs no repaint, since the node's rectangle is in the item's own coordinates.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void IconItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged)
        update();
}

QSGNode *IconItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    QQuickWindow *win = window();
    const qreal ratio = win ? win->effectiveDevicePixelRatio() : 1.0;
    // Rounded to whole device pixels: a width of 15 at a ratio of 1.5 is 22.5 and gives 23.
    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    const QImage image = win ? icons::image(m_name, pixels, m_color) : QImage();
    if (image.isNull()) {
        // Returning null tells the scene graph that the item has no node, so the old one must be
        // deleted here.
        delete node;
        m_imageKey = 0;
        return nullptr;
    }
    // A new image (another name, size or colour) gets a new node, which deletes the old
    // node's texture with it.
    if (node && image.cacheKey() != m_imageKey) {
        delete node;
        node = nullptr;
    }
    if (!node) {
        node = win->createImageNode();
        QSGTexture *texture = win->createTextureFromImage(
            image, QQuickWindow::CreateTextureOptions(QQuickWindow::TextureHasAlphaChannel)
                       | QQuickWindow::TextureCanUseAtlas);
        node->setTexture(texture);
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        node->setSourceRect(QRectF(QPointF(0, 0), texture->textureSize()));
        m_imageKey = image.cacheKey();
    }
    // Set on every pass, because the size or the mirroring can change while the image stays the
    // same: widths 20 and 20.2 at ratio 1 both ask for 20 pixels.
    node->setRect(boundingRect());
    node->setTextureCoordinatesTransform(m_mirror ? QSGImageNode::MirrorHorizontally : QSGImageNode::NoTransform);
    return node;
}

} // namespace zelvo
