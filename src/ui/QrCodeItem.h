#pragma once

// The QR code of a text on screen, as the share sheet shows it.

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "qr/QrCode.h"

namespace zelvo {

// The QR code of `text`: black modules on white with a quiet zone of `quietZone` pixels around
// them, drawn at the item's size (the share sheet makes it 240 x 240 with a quiet zone of 10).
// Text that does not fit into a code leaves the item white and `valid` false.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal quietZone READ quietZone WRITE setQuietZone NOTIFY quietZoneChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)
public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    qreal quietZone() const { return m_quietZone; }
    void setQuietZone(qreal quietZone);
    bool valid() const { return !m_matrix.isEmpty(); }

    // Copies the text to the system clipboard.
    Q_INVOKABLE void copy() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();
    void quietZoneChanged();

private:
    QString m_text;
    qreal m_quietZone = qr::kQuietZone;
    qr::Matrix m_matrix;
};

} // namespace zelvo
