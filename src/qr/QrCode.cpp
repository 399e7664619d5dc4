#include "qr/QrCode.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <qrencode.h>

#include <memory>

namespace zelvo::qr {

Matrix encodeMatrix(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty() || utf8.size() > kMaxBytes)
        return {};
    // Version 0: the smallest symbol that holds the data. QRcode_encodeString picks numeric,
    // alphanumeric and byte segments itself; it stops at a NUL, so text holding one goes whole
    // in byte mode.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        utf8.contains('\0') ? QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
                                                QR_ECLEVEL_M)
                            : QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
        &QRcode_free);
    if (!code || code->width <= 0)
        return {};
    Matrix m;
    m.size = code->width;
    m.modules.resize(std::size_t(m.size) * std::size_t(m.size));
    for (std::size_t i = 0; i < m.modules.size(); ++i)
        m.modules[i] = (code->data[i] & 1) != 0; // bit 0: dark module; the other bits say what the module is
    return m;
}

void paint(QPainter &painter, const Matrix &matrix, const QRectF &area)
{
    if (matrix.isEmpty())
        return;
    // Exact module edges, antialiased: rounding each edge to whole pixels would make modules of
    // unequal widths, which readers (ZXing among them) misjudge once modules are 2 to 3 pixels wide.
    const double step = area.width() / matrix.size;
    QPainterPath path;
    for (int y = 0; y < matrix.size; ++y) {
        for (int x = 0; x < matrix.size; ++x) {
            if (!matrix.dark(x, y))
                continue;
            int run = 1; // a horizontal run of dark modules as one rectangle
            while (x + run < matrix.size && matrix.dark(x + run, y))
                ++run;
            path.addRect(QRectF(area.left() + x * step, area.top() + y * step, run * step, step));
            x += run - 1;
        }
    }
    path.setFillRule(Qt::WindingFill); // touching rectangles of neighbouring rows stay filled
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, Qt::black);
    painter.restore();
}

QImage render(const Matrix &matrix, int side, int quietZone)
{
    if (matrix.isEmpty() || side <= 2 * quietZone)
        return {};
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, matrix, QRectF(quietZone, quietZone, side - 2 * quietZone, side - 2 * quietZone));
    return image;
}

QImage encode(const QString &text)
{
    return render(encodeMatrix(text), kImageSide, kQuietZone);
}

} // namespace zelvo::qr
