#include "qr/QrDecode.h"

#include <QPainter>

#include <ZXing/ReadBarcode.h>

namespace zelvo::qr {

QStringList decodeLuminance(const uchar *data, int width, int height, int rowStride, int pixelStride)
{
    if (!data || width <= 0 || height <= 0)
        return {};
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::ImageView view(data, width, height, ZXing::ImageFormat::Lum, rowStride, pixelStride);
    QStringList texts;
    for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints)) {
        if (r.isValid())
            texts.append(QString::fromStdString(r.text()));
    }
    return texts;
}

QStringList decode(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage gray;
    if (image.hasAlphaChannel()) {
        // Transparent pixels read as the white they would show on a page, not as black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        gray = flat.convertToFormat(QImage::Format_Grayscale8);
    } else {
        gray = image.convertToFormat(QImage::Format_Grayscale8);
    }
    if (gray.isNull())
        return {};
    QStringList texts = decodeLuminance(gray.constBits(), gray.width(), gray.height(), int(gray.bytesPerLine()));
    // Dense codes drawn small (2 to 3 pixels a module, like the share sheet's code of a long
    // link on a screenshot) escape the reader at their own size but not once enlarged smoothly.
    // Enlarge at most to kMaxPixels, so a large picture with no code costs bounded time.
    constexpr qint64 kMaxPixels = 40'000'000;
    for (int factor = 2; texts.isEmpty() && factor <= 3; ++factor) {
        if (qint64(gray.width()) * gray.height() * factor * factor > kMaxPixels)
            break;
        const QImage larger = gray.scaled(gray.size() * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        texts = decodeLuminance(larger.constBits(), larger.width(), larger.height(), int(larger.bytesPerLine()));
    }
    return texts;
}

QString firstText(const QStringList &texts)
{
    for (const QString &t : texts) {
        const QString trimmed = t.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

} // namespace zelvo::qr
