#pragma once

// Reading QR codes with ZXing: the GUI's scanner and the command-line tool's "qr decode". A library
// of its own (zelvo_qr_decode), so that only what reads codes loads the decoder.

#include <QImage>
#include <QString>
#include <QStringList>

namespace zelvo::qr {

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
