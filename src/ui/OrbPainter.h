#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// Paints the power orb around the item's centre: the halo and the rotating comet ring, the pull
// arc, the core (a circle that morphs into a pill) and, while connected, the breathing glow.
// Every setter compares before it assigns, so the item repaints only when what it shows
// changes; the turn alone repaints only while the rings are visible.
//
// The orb may be drawn as two items: the rings (`part` Rings: halo and comet) and the body
// over them (`part` Body: pull arc, core, glow), so that the slow turn repaints only the small
// square of the rings. Whole draws everything in one item.
class OrbPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Part part READ part WRITE setPart NOTIFY partChanged)
    Q_PROPERTY(qreal turn READ turn WRITE setTurn NOTIFY turnChanged)
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)
    Q_PROPERTY(qreal breath READ breath WRITE setBreath NOTIFY breathChanged)
    Q_PROPERTY(qreal pull READ pull WRITE setPull NOTIFY pullChanged)
    Q_PROPERTY(qreal morph READ morph WRITE setMorph NOTIFY morphChanged)
    Q_PROPERTY(qreal baseSize READ baseSize WRITE setBaseSize NOTIFY baseSizeChanged)
    Q_PROPERTY(QSizeF collapsedSize READ collapsedSize WRITE setCollapsedSize NOTIFY collapsedSizeChanged)
    Q_PROPERTY(QColor strongColor READ strongColor WRITE setStrongColor NOTIFY strongColorChanged)
public:
    static constexpr QRgb kConnectedColor = 0xFF2BE0A8;

    enum class Part { Whole, Rings, Body };
    Q_ENUM(Part)

    explicit OrbPainter(QQuickItem *parent = nullptr);

    // The ring's rotation as a fraction 0..1 of a full turn (the item itself never rotates;
    // the comet is turned inside the painting).
    Part part() const { return m_part; }
    void setPart(Part value);
    qreal turn() const { return m_turn; }
    void setTurn(qreal value);
    bool connected() const { return m_connected; }
    void setConnected(bool value);
    qreal breath() const { return m_breath; }
    void setBreath(qreal value);
    qreal pull() const { return m_pull; }
    void setPull(qreal value);
    qreal morph() const { return m_morph; }
    void setMorph(qreal value);
    qreal baseSize() const { return m_baseSize; }
    void setBaseSize(qreal value);
    QSizeF collapsedSize() const { return m_collapsedSize; }
    void setCollapsedSize(QSizeF value);
    QColor strongColor() const { return m_strongColor; }
    void setStrongColor(const QColor &value);

    // Ring visibility: 1 for the round orb, 0 once a third of the morph is done.
    static qreal ringVisibility(qreal morph);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void partChanged();
    void turnChanged();
    void connectedChanged();
    void breathChanged();
    void pullChanged();
    void morphChanged();
    void baseSizeChanged();
    void collapsedSizeChanged();
    void strongColorChanged();

private:
    Part m_part = Part::Whole;
    qreal m_turn = 0;
    bool m_connected = false;
    qreal m_breath = 0;
    qreal m_pull = 0;
    qreal m_morph = 0;
    qreal m_baseSize = 140;
    QSizeF m_collapsedSize{200, 40};
    QColor m_strongColor{0x7C, 0x3A, 0xED};
};

} // namespace zelvo
