#pragma once

// Reading QR codes with ZXing: the GUI's scanner and the command-line tool's "qr decode". A library
// of its own (zelvo_qr_decode), so that only what reads codes loads the decoder.

#include <QDeadlineTimer>
#include <QImage>
#include <QString>
#include <QStringList>

namespace zelvo::qr {

// The time one picture may take to read, over all its passes.
inline constexpr int kDecodeBudgetMs = 2000;

// The most shapes like a code's corner squares a picture may hold to be given to the decoder. The
// decoder tries every three of them as the corners of a code, so its work grows with the cube of
// their number: a 1,400-pixel picture tiled with such squares kept it busy for hours, while 400
// take it about a second. A picture of real codes holds three per code, and the count here is
// looser than the decoder's own: the densest code counts about 250, a page of eight codes 170.
inline constexpr int kMaxFinderShapes = 400;

// The most pixels a picture is read at; a larger one is shrunk first.
inline constexpr qint64 kMaxReadPixels = 16'000'000;

// The texts of every QR code found in the image, in the order the decoder found them. Raw
// texts: a code without text gives an empty string, so callers see that it was there and skip it.
// When nothing is found at the picture's own size it is read again enlarged (small dense codes);
// a picture of more than kMaxReadPixels is read shrunk to that size instead.
// No pass starts once `deadline` has expired, and a picture (or an enlargement of it) crowded with
// more than kMaxFinderShapes corner-like squares is not read at all: either way the result is
// what was found so far, usually nothing.
QStringList decode(const QImage &image, QDeadlineTimer deadline = QDeadlineTimer(kDecodeBudgetMs));

// One reading of an 8-bit luminance buffer (a camera frame's Y plane), at its own size only:
// `pixelStride` bytes between neighbouring pixels, `rowStride` between rows. A crowded picture
// (see kMaxFinderShapes) gives nothing.
QStringList decodeLuminance(const uchar *data, int width, int height, int rowStride, int pixelStride = 1);

// How many distinct shapes like a code's corner square (dark, light, dark in widths 1:1:3:1:1
// across and down) the luminance buffer holds, counting stopped once past `stopAfter`. Linear in
// the number of pixels.
int finderShapes(const uchar *data, int width, int height, int rowStride, int pixelStride = 1,
                 int stopAfter = kMaxFinderShapes);

// The scanner's rule: the first text that is not empty once trimmed, trimmed; empty when none.
QString firstText(const QStringList &texts);

} // namespace zelvo::qr
