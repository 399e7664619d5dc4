/*
 * Encodes the text into a matrix once, when it changes, and paints that stored matrix on white at
 * each repaint, so resizing or a new quiet zone costs no new encoding.
 */
#include "QrCodeItem.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

namespace zelvo {

QrCodeItem::QrCodeItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Encoded before textChanged goes out, because valid shares that signal and reads the matrix.
    m_matrix = qr::encodeMatrix(text);
    update();
    Q_EMIT textChanged();
}

void QrCodeItem::setQuietZone(qreal quietZone)
{
    if (qFuzzyCompare(quietZone, m_quietZone))
        return;
    m_quietZone = quietZone;
    update();
    Q_EMIT quietZoneChanged();
}

void QrCodeItem::copy() const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_text);
}

void QrCodeItem::paint(QPainter *painter)
{
    // Opaque painting obliges this fill to cover the whole item.
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::white);
    const qreal side = std::min(width(), height()) - 2 * m_quietZone;
    if (side <= 0)
        return;
    qr::paint(*painter, m_matrix, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

} // namespace zelvo
