#pragma once

// QR codes for sharing configs: encoding with libqrencode and decoding with ZXing. The GUI's QR
// sheet and scanner and the command-line tool's "qr" commands all go through these functions.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;
class QRectF;

namespace zelvo::qr {

// The modules of one symbol (version chosen for the data, error correction level M), without a
// quiet zone. Empty (size 0) when the text does not fit into a QR code or is empty.
struct Matrix {
    int size = 0;                 // modules per side
    std::vector<bool> modules;    // size * size, row by row; true = dark

    bool isEmpty() const { return size == 0; }
    bool dark(int x, int y) const { return modules[std::size_t(y) * std::size_t(size) + std::size_t(x)]; }
};

// The largest text we encode, in UTF-8 bytes (version 40 at level M in byte mode).
inline constexpr int kMaxBytes = 2331;

// The sheet's geometry: the whole picture is kImageSide pixels square, the modules fill the
// inner square of kImageSide - 2 * kQuietZone pixels and a white quiet zone of kQuietZone
// pixels surrounds them.
inline constexpr int kImageSide = 240;
inline constexpr int kQuietZone = 10;

Matrix encodeMatrix(const QString &text);

// The code of `text` as a kImageSide x kImageSide picture: black square modules on white with
// the quiet zone. A null image when the text does not fit (or is empty).
QImage encode(const QString &text);

// The same picture at another size (side in pixels, quiet zone in pixels); for the PNG written
// by the command-line tool and for drawing at a higher device pixel ratio.
QImage render(const Matrix &matrix, int side, int quietZone);

// Paints the dark modules (black, antialiased, on whatever is beneath) into the square `area`.
void paint(QPainter &painter, const Matrix &matrix, const QRectF &area);

// The texts of every QR code found in the image, in the order the decoder found them. Raw
// texts: a code without text gives an empty string, so callers see that it was there and skip it.
// When nothing is found at the picture's own size it is read again enlarged (small dense codes).
QStringList decode(const QImage &image);

// One reading of an 8-bit luminance buffer (a camera frame's Y plane), at its own size only:
// `pixelStride` bytes between neighbouring pixels, `rowStride` between rows.
QStringList decodeLuminance(const uchar *data, int width, int height, int rowStride, int pixelStride = 1);

// The scanner's rule: the first text that is not empty once trimmed, trimmed; empty when none.
QString firstText(const QStringList &texts);

} // namespace zelvo::qr
