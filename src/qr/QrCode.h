#pragma once

// QR codes for sharing configs: encoding with libqrencode (reading them back: QrDecode.h). The
// GUI's QR sheet and the command-line tool's "qr" commands go through these functions.

#include <QImage>
#include <QString>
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

} // namespace zelvo::qr
