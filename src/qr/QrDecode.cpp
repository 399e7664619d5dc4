#include "qr/QrDecode.h"

#include <QPainter>

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace zelvo::qr {

namespace {

// Dark and light pixels the way a code reader sees them: each pixel against the mean of the
// 8-pixel blocks around it, so that shading across a photo or a screen does not hide shapes.
class Bits
{
public:
    Bits(const uchar *data, int width, int height, int rowStride, int pixelStride)
        : m_width(width)
        , m_height(height)
        , m_dark(std::size_t(width) * std::size_t(height))
    {
        constexpr int block = 8, reach = 2, flat = 24;
        const int bw = (width + block - 1) / block, bh = (height + block - 1) / block;
        std::vector<int> mean(std::size_t(bw) * std::size_t(bh));
        for (int by = 0; by < bh; ++by) {
            for (int bx = 0; bx < bw; ++bx) {
                int lo = 255, hi = 0, sum = 0, n = 0;
                for (int y = by * block; y < std::min(height, (by + 1) * block); ++y) {
                    const uchar *row = data + std::ptrdiff_t(y) * rowStride;
                    for (int x = bx * block; x < std::min(width, (bx + 1) * block); ++x) {
                        const int v = row[std::ptrdiff_t(x) * pixelStride];
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                        sum += v;
                        ++n;
                    }
                }
                // A block of one shade is paper unless it is very dark.
                mean[std::size_t(by) * bw + bx] = hi - lo <= flat ? lo / 2 : sum / n;
            }
        }
        for (int by = 0; by < bh; ++by) {
            for (int bx = 0; bx < bw; ++bx) {
                int sum = 0, n = 0;
                for (int ny = std::max(0, by - reach); ny <= std::min(bh - 1, by + reach); ++ny)
                    for (int nx = std::max(0, bx - reach); nx <= std::min(bw - 1, bx + reach); ++nx, ++n)
                        sum += mean[std::size_t(ny) * bw + nx];
                const int threshold = sum / n;
                for (int y = by * block; y < std::min(height, (by + 1) * block); ++y) {
                    const uchar *row = data + std::ptrdiff_t(y) * rowStride;
                    for (int x = bx * block; x < std::min(width, (bx + 1) * block); ++x)
                        m_dark[std::size_t(y) * width + x] = row[std::ptrdiff_t(x) * pixelStride] <= threshold;
                }
            }
        }
    }

    bool dark(int x, int y) const { return m_dark[std::size_t(y) * m_width + x]; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    int m_width, m_height;
    std::vector<uchar> m_dark;
};

// The width of a module when five run lengths (dark, light, dark, light, dark) cross a code's
// corner square, 0 when they cannot: the inner three in the proportions 1:3:1, with the slack of a
// blurred or scaled picture, and the outer two at least half a module. The outer ones may run on
// (into the next dark shape): the reader takes those too.
double cornerModule(const std::array<int, 5> &runs)
{
    const int inner = runs[1] + runs[2] + runs[3];
    if (inner < 5)
        return 0;
    const double module = inner / 5.0;
    static constexpr std::array<double, 3> kParts{1, 3, 1};
    for (std::size_t i = 0; i < kParts.size(); ++i) {
        const double expected = kParts[i] * module;
        if (std::abs(runs[i + 1] - expected) > expected * 0.5 + 0.5)
            return 0;
    }
    if (runs[0] + 0.5 < module / 2 || runs[4] + 0.5 < module / 2)
        return 0;
    return module;
}

// Whether a module of `other` seen across the same square is of a like size to `module`.
bool likeModule(double module, double other)
{
    return other > 0 && other * 2 >= module && other <= module * 2;
}

// The vertical centre of a corner square crossed by a row at (x, y), or -1 when the column
// through it does not show the same proportions at a like size.
int verticalCentre(const Bits &bits, int x, int y, double module)
{
    const int limit = int(14 * module) + 2;
    auto walk = [&](int step, std::array<int, 3> &runs) {
        int cy = y + (step > 0 ? 1 : 0);
        bool want = true; // dark, light, dark
        for (int &run : runs) {
            while (cy >= 0 && cy < bits.height() && bits.dark(x, cy) == want && run <= limit) {
                ++run;
                cy += step;
            }
            want = !want;
        }
    };
    std::array<int, 3> up{}, down{};
    walk(-1, up);
    walk(+1, down);
    const std::array<int, 5> runs{up[2], up[1], up[0] + down[0], down[1], down[2]};
    if (!likeModule(module, cornerModule(runs)))
        return -1;
    return y - up[0] + 1 + runs[2] / 2;
}

// Whether both diagonals through (x, y) also cross dark, light, dark, light, dark as a corner
// square does, at a like size: what sets such a square apart from the odd crossing of stripes in
// a code's data or in text. A square turned by up to 45 degrees still shows them, stretched up to
// 1.4 times.
bool diagonalsCross(const Bits &bits, int x, int y, double module)
{
    const int limit = int(14 * module) + 2;
    for (const int slope : {1, -1}) {
        auto walk = [&](int step, std::array<int, 3> &runs) {
            int cx = x + (step > 0 ? 1 : 0), cy = y + (step > 0 ? slope : 0);
            bool want = true; // dark, light, dark
            for (int &run : runs) {
                while (cx >= 0 && cy >= 0 && cx < bits.width() && cy < bits.height() && bits.dark(cx, cy) == want
                       && run <= limit) {
                    ++run;
                    cx += step;
                    cy += step * slope;
                }
                want = !want;
            }
        };
        std::array<int, 3> back{}, ahead{};
        walk(-1, back);
        walk(+1, ahead);
        const std::array<int, 5> runs{back[2], back[1], back[0] + ahead[0], ahead[1], ahead[2]};
        // Counted in steps of one pixel across and down: a square seen along its diagonal is its
        // side long in steps; turned by 45 degrees, its side is crossed straight.
        if (!likeModule(module, cornerModule(runs)))
            return false;
    }
    return true;
}

} // namespace

int finderShapes(const uchar *data, int width, int height, int rowStride, int pixelStride, int stopAfter)
{
    if (!data || width <= 0 || height <= 0)
        return 0;
    const Bits bits(data, width, height, rowStride, pixelStride);
    // Found centres in cells of 8 pixels; the same square crossed by the next rows lands within a
    // module of a centre already found.
    constexpr int cell = 8;
    std::unordered_map<quint64, std::vector<std::pair<int, int>>> found;
    auto key = [](int cx, int cy) { return (quint64(quint32(cy)) << 32) | quint32(cx); };
    int count = 0;
    for (int y = 0; y < height; ++y) {
        // The last five runs of the row and where each began.
        std::array<int, 5> runs{}, starts{};
        int filled = 0, runStart = 0;
        bool runDark = bits.dark(0, y);
        for (int x = 1; x <= width; ++x) {
            if (x < width && bits.dark(x, y) == runDark)
                continue;
            std::rotate(runs.begin(), runs.begin() + 1, runs.end());
            std::rotate(starts.begin(), starts.begin() + 1, starts.end());
            runs[4] = x - runStart;
            starts[4] = runStart;
            filled = std::min(filled + 1, 5);
            const double module = runDark && filled == 5 ? cornerModule(runs) : 0;
            if (module > 0) {
                const int cx = starts[2] + runs[2] / 2;
                const int cy = verticalCentre(bits, cx, y, module);
                if (cy >= 0 && diagonalsCross(bits, cx, cy, module)) {
                    const int radius = std::max(3, int(module));
                    bool known = false;
                    for (int gy = (cy - radius) / cell; !known && gy <= (cy + radius) / cell; ++gy) {
                        for (int gx = (cx - radius) / cell; !known && gx <= (cx + radius) / cell; ++gx) {
                            const auto it = found.find(key(gx, gy));
                            if (it == found.end())
                                continue;
                            for (const auto &[fx, fy] : it->second) {
                                if (std::abs(fx - cx) <= radius && std::abs(fy - cy) <= radius) {
                                    known = true;
                                    break;
                                }
                            }
                        }
                    }
                    if (!known) {
                        found[key(cx / cell, cy / cell)].emplace_back(cx, cy);
                        if (++count > stopAfter)
                            return count;
                    }
                }
            }
            runStart = x;
            runDark = !runDark;
        }
    }
    return count;
}

namespace {

QStringList readLuminance(const uchar *data, int width, int height, int rowStride, int pixelStride)
{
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

} // namespace

QStringList decodeLuminance(const uchar *data, int width, int height, int rowStride, int pixelStride)
{
    if (!data || width <= 0 || height <= 0)
        return {};
    if (finderShapes(data, width, height, rowStride, pixelStride) > kMaxFinderShapes)
        return {};
    return readLuminance(data, width, height, rowStride, pixelStride);
}

QStringList decode(const QImage &image, QDeadlineTimer deadline)
{
    if (image.isNull() || deadline.hasExpired())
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
    // A picture larger than kMaxReadPixels is read shrunk to that size: a code in it that a reader
    // could find is large enough to survive, and every pass costs in proportion to the pixels.
    if (qint64(gray.width()) * gray.height() > kMaxReadPixels) {
        const double scale = std::sqrt(double(kMaxReadPixels) / (double(gray.width()) * gray.height()));
        gray = gray.scaled(std::max(1, int(gray.width() * scale)), std::max(1, int(gray.height() * scale)),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const int shapes = finderShapes(gray.constBits(), gray.width(), gray.height(), int(gray.bytesPerLine()));
    if (shapes > kMaxFinderShapes)
        return {};
    QStringList texts = readLuminance(gray.constBits(), gray.width(), gray.height(), int(gray.bytesPerLine()), 1);
    // Dense codes drawn small (2 to 3 pixels a module, like the share sheet's code of a long
    // link on a screenshot) escape the reader at their own size but not once enlarged smoothly.
    // Such a picture shows few corner-like shapes at its own size; one with many is not enlarged,
    // as each enlarged reading costs more than the first. Enlarge at most to kMaxPixels, so a
    // large picture with no code costs bounded time.
    constexpr qint64 kMaxPixels = 40'000'000;
    if (shapes > kMaxFinderShapes / 4)
        return texts;
    for (int factor = 2; texts.isEmpty() && factor <= 3 && !deadline.hasExpired(); ++factor) {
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
