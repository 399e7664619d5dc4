#pragma once

// An open circular arc, the drawing of the app's spinner.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// Strokes an arc of `sweep` degrees, clockwise from 3 o'clock, on the largest circle that fits
// the item with its stroke, with round caps. The drawing changes only with its properties or
// size; a spinner turns the item itself (an animator), which repaints nothing.
class ArcItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Arc)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    Q_PROPERTY(qreal sweep READ sweep WRITE setSweep NOTIFY sweepChanged)
public:
    explicit ArcItem(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);
    qreal sweep() const { return m_sweep; }
    void setSweep(qreal degrees);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();
    void strokeWidthChanged();
    void sweepChanged();

private:
    QColor m_color{Qt::white};
    qreal m_strokeWidth = 2;
    qreal m_sweep = 270;
};

} // namespace zelvo
