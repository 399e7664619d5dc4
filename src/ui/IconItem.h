#pragma once

// One icon of the app's set on screen, drawn from a cached image made for the item's size in
// device pixels and its colour.

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// Shows the icon `name` filled in `color` over the item's whole area, mirrored left to right
// when `mirror` is set. The image is made once per name, size in device pixels and colour and
// shared through the icon cache; the item only uploads it, so a change of colour (a theme
// switch), of size or of the screen's pixel ratio gives a new, sharp image. An empty or unknown
// name shows nothing.
class IconItem : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(IconGlyph)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged REQUIRED)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool mirror READ mirror WRITE setMirror NOTIFY mirrorChanged)
    // Whether the set has an icon of this name.
    Q_PROPERTY(bool known READ known NOTIFY nameChanged)
public:
    explicit IconItem(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool mirror() const { return m_mirror; }
    void setMirror(bool mirror);
    bool known() const;

Q_SIGNALS:
    void nameChanged();
    void colorChanged();
    void mirrorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QString m_name;
    QColor m_color{Qt::white};
    bool m_mirror = false;
    // The cache key of the image the current node's texture was made from.
    qint64 m_imageKey = 0;
};

} // namespace zelvo
