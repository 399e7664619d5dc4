/*
 * Paints a round-capped arc from three properties, whose setters schedule a repaint and signal
 * only when the value really changes.
 */
#include "ArcItem.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace zelvo {

ArcItem::ArcItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ArcItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void ArcItem::setStrokeWidth(qreal width)
{
    if (width == m_strokeWidth)
        return;
    m_strokeWidth = width;
    update();
    Q_EMIT strokeWidthChanged();
}

void ArcItem::setSweep(qreal degrees)
{
    if (degrees == m_sweep)
        return;
    m_sweep = degrees;
    update();
    Q_EMIT sweepChanged();
}

void ArcItem::paint(QPainter *painter)
{
    // The pen straddles the circle's line, half its width on each side, so one whole stroke is
    // taken off. An item of 40 by 30 with a stroke of 2 gives a side of 28 and a box at (6, 1).
    const qreal side = std::min(width(), height()) - m_strokeWidth;
    // An item no larger than its stroke leaves no circle to draw.
    if (side <= 0 || m_strokeWidth <= 0 || m_sweep == 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    // QPainter counts angles anticlockwise in 1/16 degree: a clockwise sweep is negative.
    painter->drawArc(box, 0, -int(std::lround(m_sweep * 16)));
}

} // namespace zelvo
