#include "OrbPainter.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>

namespace zelvo {

namespace {

qreal lerp(qreal a, qreal b, qreal t) { return a + (b - a) * t; }

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

} // namespace

OrbPainter::OrbPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

qreal OrbPainter::ringVisibility(qreal morph) { return std::clamp(1.0 - morph / 0.34, 0.0, 1.0); }

void OrbPainter::setPart(Part value)
{
    if (m_part == value)
        return;
    m_part = value;
    Q_EMIT partChanged();
    update();
}

void OrbPainter::setTurn(qreal value)
{
    if (m_turn == value)
        return;
    m_turn = value;
    Q_EMIT turnChanged();
    // Only the comet shows the turn; once the rings are gone there is nothing to redraw.
    if (m_part != Part::Body && ringVisibility(m_morph) > 0)
        update();
}

void OrbPainter::setConnected(bool value)
{
    if (m_connected == value)
        return;
    m_connected = value;
    Q_EMIT connectedChanged();
    update();
}

void OrbPainter::setBreath(qreal value)
{
    if (m_breath == value)
        return;
    m_breath = value;
    Q_EMIT breathChanged();
    update();
}

void OrbPainter::setPull(qreal value)
{
    if (m_pull == value)
        return;
    m_pull = value;
    Q_EMIT pullChanged();
    // The pull is drawn as an arc on the rings only.
    if (ringVisibility(m_morph) > 0)
        update();
}

void OrbPainter::setMorph(qreal value)
{
    if (m_morph == value)
        return;
    m_morph = value;
    Q_EMIT morphChanged();
    update();
}

void OrbPainter::setBaseSize(qreal value)
{
    if (m_baseSize == value)
        return;
    m_baseSize = value;
    Q_EMIT baseSizeChanged();
    update();
}

void OrbPainter::setCollapsedSize(QSizeF value)
{
    if (m_collapsedSize == value)
        return;
    m_collapsedSize = value;
    Q_EMIT collapsedSizeChanged();
    update();
}

void OrbPainter::setStrongColor(const QColor &value)
{
    if (m_strongColor == value)
        return;
    m_strongColor = value;
    Q_EMIT strongColorChanged();
    update();
}

void OrbPainter::paint(QPainter *painter)
{
    const QPointF centre(width() / 2, height() / 2);
    const qreal m = std::clamp(m_morph, 0.0, 1.0);
    const qreal w = lerp(m_baseSize, m_collapsedSize.width(), m);
    const qreal h = lerp(m_baseSize, m_collapsedSize.height(), m);
    const QColor k = m_connected ? QColor::fromRgba(kConnectedColor) : m_strongColor;
    const qreal v = ringVisibility(m);
    const qreal pull = std::clamp(m_pull, 0.0, 1.5);
    const qreal pull01 = std::min(pull, 1.0);
    const qreal ring = 0.43 * m_baseSize;

    const bool rings = m_part != Part::Body;
    const bool body = m_part != Part::Rings;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);

    if (rings && v > 0) {
        // The halo.
        painter->setPen(QPen(withAlpha(k, 0.16 * v), 1.75));
        painter->drawEllipse(centre, ring, ring);

        // The comet: the same circle in a sweep gradient, turned about the centre. The sweep
        // runs clockwise from the 3 o'clock direction; a conical gradient runs the other way,
        // so every stop s sits at 1 - s.
        painter->save();
        painter->translate(centre);
        painter->rotate(360.0 * m_turn);
        QConicalGradient sweep(QPointF(0, 0), 0);
        sweep.setColorAt(1.0, withAlpha(k, 0));
        sweep.setColorAt(1.0 - 0.55, withAlpha(k, 0));
        sweep.setColorAt(1.0 - 0.78, withAlpha(k, 0.7 * v));
        sweep.setColorAt(1.0 - 0.9, withAlpha(k, v));
        sweep.setColorAt(0.0, withAlpha(k, 0));
        QPen comet(QBrush(sweep), 3.5);
        comet.setCapStyle(Qt::RoundCap);
        painter->setPen(comet);
        painter->drawEllipse(QPointF(0, 0), ring, ring);
        painter->restore();
    }
    if (!body)
        return;

    if (v > 0) {
        // The pull arc, from the top clockwise.
        if (pull > 0) {
            QPen arc(pull >= 1 ? QColor(Qt::white) : k, 4.2);
            arc.setCapStyle(Qt::RoundCap);
            painter->setPen(arc);
            const QRectF box(centre.x() - ring, centre.y() - ring, 2 * ring, 2 * ring);
            painter->drawArc(box, 90 * 16, -qRound(pull01 * 360 * 16));
        }
    }

    // The core: a circle of 0.66 of the base size that grows into the whole pill.
    const qreal coreW = lerp(0.66 * m_baseSize, w, m);
    const qreal coreH = lerp(0.66 * m_baseSize, h, m);
    const QRectF core(centre.x() - coreW / 2, centre.y() - coreH / 2, coreW, coreH);
    painter->setPen(Qt::NoPen);
    painter->setBrush(k);
    painter->drawRoundedRect(core, coreH / 2, coreH / 2);

    // The breathing glow around the core.
    if (m_connected && m_breath > 0) {
        const qreal grow = 2.8 * m_breath;
        const QRectF glow = core.adjusted(-grow, -grow, grow, grow);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(withAlpha(k, 0.4 * (1 - m_breath)), 1));
        painter->drawRoundedRect(glow, glow.height() / 2, glow.height() / 2);
    }
}

} // namespace zelvo
