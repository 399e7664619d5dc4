/*
 * Turns a compiled-in table of SVG path strings into filled images. A request looks the name up in
 * the table, then the finished image in the cache; on a miss the outline is parsed, or taken from
 * its own cache, and painted at the wanted size and colour. Both caches sit in one object behind
 * one mutex, while the parser and the table lookup touch no shared mutable state.
 */
#include "IconRaster.h"

#include <QCache>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QtMath>

#include <atomic>
#include <cmath>

namespace zelvo::icons {

namespace {

struct IconData {
    const char *name;
    const char *path;
};

constexpr IconData kIcons[] = {
#include "IconPaths.inc"
};

// Reads SVG path data one token at a time.
class PathReader
{
public:
    explicit PathReader(QStringView data) : m_data(data) {}

    void skipSeparators()
    {
        while (m_pos < m_data.size() && (m_data[m_pos].isSpace() || m_data[m_pos] == u','))
            ++m_pos;
    }
    bool atEnd()
    {
        skipSeparators();
        return m_pos >= m_data.size();
    }
    QChar peek() const { return m_data[m_pos]; }
    void advance() { ++m_pos; }
    bool atNumber()
    {
        skipSeparators();
        if (m_pos >= m_data.size())
            return false;
        const QChar c = m_data[m_pos];
        return c.isDigit() || c == u'.' || c == u'-' || c == u'+';
    }

    // A number as SVG writes it: "-1.5e3", ".5", "5." and "1.2.3" (= 1.2, .3) included.
    bool number(double &out)
    {
        skipSeparators();
        const qsizetype start = m_pos;
        qsizetype i = m_pos;
        const auto digitAt = [this](qsizetype k) { return k < m_data.size() && m_data[k].isDigit(); };
        if (i < m_data.size() && (m_data[i] == u'-' || m_data[i] == u'+'))
            ++i;
        bool digits = false;
        while (digitAt(i)) {
            ++i;
            digits = true;
        }
        if (i < m_data.size() && m_data[i] == u'.') {
            ++i;
            while (digitAt(i)) {
                ++i;
                digits = true;
            }
        }
        // A lone sign or dot is no number; the position has then moved past separators only.
        if (!digits)
            return false;
        // The exponent is taken only when a digit follows the "e"; otherwise the number ends
        // before the letter, which is left for the caller to judge.
        if (i < m_data.size() && (m_data[i] == u'e' || m_data[i] == u'E')) {
            qsizetype k = i + 1;
            if (k < m_data.size() && (m_data[k] == u'-' || m_data[k] == u'+'))
                ++k;
            if (digitAt(k)) {
                while (digitAt(k))
                    ++k;
                i = k;
            }
        }
        bool ok = false;
        // For "1.2.3" the scan stops at the second dot, so this converts "1.2" and the next call
        // starts at ".3".
        out = m_data.mid(start, i - start).toDouble(&ok);
        m_pos = i;
        return ok && std::isfinite(out);
    }

    // An arc's flag: a single "0" or "1", which may run into the next number ("a1 1 0 014 4").
    bool flag(bool &out)
    {
        skipSeparators();
        // Reads one character and no more: in "014" two calls give 0 and 1, and number() then
        // finds the 4.
        if (m_pos >= m_data.size() || (m_data[m_pos] != u'0' && m_data[m_pos] != u'1'))
            return false;
        out = m_data[m_pos] == u'1';
        ++m_pos;
        return true;
    }

    bool point(QPointF &out)
    {
        double x = 0, y = 0;
        if (!number(x) || !number(y))
            return false;
        out = QPointF(x, y);
        return true;
    }

private:
    QStringView m_data;
    qsizetype m_pos = 0;
};

// The signed angle from u to v, between -pi and pi, from their cross and dot products; the vectors
// need not have unit length.
double angleBetween(double ux, double uy, double vx, double vy)
{
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

// An elliptical arc from `from` to `to` as cubic curves (the endpoint parametrisation of SVG).
void arcTo(QPainterPath &path, QPointF from, double rx, double ry, double rotation, bool large, bool sweep, QPointF to)
{
    if (from == to)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    // An ellipse with a zero radius has no curve left, and the divisions below would fail, so it
    // becomes a straight line.
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = qDegreesToRadians(rotation);
    const double c = std::cos(phi), s = std::sin(phi);
    const double dx2 = (from.x() - to.x()) / 2, dy2 = (from.y() - to.y()) / 2;
    // Half the chord, turned into the ellipse's own axes, where the centre is easier to solve for.
    const double x1 = c * dx2 + s * dy2;
    const double y1 = -s * dx2 + c * dy2;
    // Radii too small to reach the end point grow just enough.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // From (0,0) to (4,0) with both radii 1, x1 is -2 and lambda is 4, so the radii double to 2
    // and the arc is a half circle.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Rounding can bring the numerator just below zero when the radii barely reach; the clamp
    // keeps the root real and puts the centre on the chord's middle.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Two ellipses pass through both end points; the sign picks the centre that suits the two
    // flags.
    if (large == sweep)
        coef = -coef;
    const double cx1 = coef * rx * y1 / ry;
    const double cy1 = -coef * ry * x1 / rx;
    // Turns the centre back to the path's axes and moves it by the chord's midpoint.
    const double cx = c * cx1 - s * cy1 + (from.x() + to.x()) / 2;
    const double cy = s * cx1 + c * cy1 + (from.y() + to.y()) / 2;
    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
    const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    const double theta = angleBetween(1, 0, ux, uy);
    double delta = angleBetween(ux, uy, vx, vy);
    // The angle found is the short way round, so a full turn is added or taken off when it runs
    // against the sweep flag: -90 degrees with sweep set becomes 270.
    if (!sweep && delta > 0)
        delta -= 2 * M_PI;
    else if (sweep && delta < 0)
        delta += 2 * M_PI;

    // One cubic covers at most a quarter turn, so 270 degrees takes three. The small subtraction
    // keeps rounding noise on an exact quarter from adding another piece.
    const int segments = std::max(1, int(std::ceil(std::abs(delta) / (M_PI / 2) - 1e-9)));
    const double step = delta / segments;
    // The length of the control handles on a unit circle; for a quarter turn it is about 0.5523.
    const double t = 4.0 / 3.0 * std::tan(step / 4);
    const auto map = [&](double x, double y) {
        return QPointF(cx + c * rx * x - s * ry * y, cy + s * rx * x + c * ry * y);
    };
    for (int k = 0; k < segments; ++k) {
        const double a1 = theta + k * step, a2 = a1 + step;
        const double cos1 = std::cos(a1), sin1 = std::sin(a1), cos2 = std::cos(a2), sin2 = std::sin(a2);
        // The last piece ends on the given point itself, so rounding cannot leave a gap before the
        // next command.
        const QPointF end = k == segments - 1 ? to : map(cos2, sin2);
        path.cubicTo(map(cos1 - t * sin1, sin1 + t * cos1), map(cos2 + t * sin2, sin2 - t * cos2), end);
    }
}

struct Key {
    QString name;
    QSize pixels;
    QRgb color;
    bool operator==(const Key &other) const = default;
};

// QCache finds this overload through the key's namespace; it must cover the same fields as the
// comparison.
size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.pixels.width(), key.pixels.height(), key.color);
}

// Room for a few hundred icons at the sizes the screens use; an icon pushed out is simply made
// again when asked for (the items on screen keep their own textures).
constexpr qsizetype kCacheBytes = 4 * 1024 * 1024;

struct Cache {
    QMutex mutex;
    // Never evicted, but it holds one entry at most for each name in the table.
    QHash<QString, QPainterPath> outlines;
    QCache<Key, QImage> images{kCacheBytes};
};

Cache &cache()
{
    // Built on first use, which C++ guarantees happens once even when several threads arrive
    // together.
    static Cache instance;
    return instance;
}

std::atomic<int> g_renders{0};

const IconData *find(QStringView name)
{
    for (const IconData &icon : kIcons) {
        if (name == QLatin1StringView(icon.name))
            return &icon;
    }
    return nullptr;
}

// The cached outline of a known icon; the caller holds the cache's mutex.
QPainterPath cachedOutline(Cache &c, const IconData &icon)
{
    const QString name = QString::fromLatin1(icon.name);
    auto it = c.outlines.constFind(name);
    if (it == c.outlines.cend()) {
        const QString data = QString::fromLatin1(icon.path);
        // Malformed data is stored as an empty outline, so it is parsed once and not at every
        // request.
        it = c.outlines.insert(name, parseSvgPath(data).value_or(QPainterPath()));
    }
    return *it;
}

} // namespace

// Runs one command per round of the loop. Malformed input drops the whole path, including what was
// already read, so a caller never gets half an outline.
std::optional<QPainterPath> parseSvgPath(QStringView data)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    PathReader in(data);
    QPointF current, start;
    // The last control point of a cubic (for S) or quadratic (for T) curve, when the previous
    // command drew one.
    std::optional<QPointF> lastCubic, lastQuad;
    QChar command;
    while (!in.atEnd()) {
        if (in.peek().isLetter()) {
            command = in.peek();
            in.advance();
        } else if (command.isNull() || !in.atNumber()) {
            // A number without a letter repeats the last command, as in "L1 1 2 2"; anything else
            // here is malformed.
            return std::nullopt;
        }
        const bool relative = command.isLower();
        const QPointF origin = relative ? current : QPointF();
        // Empty at the start of each round and stored at its end, so any command other than a
        // curve of the same kind makes the next S or T start from the current point.
        std::optional<QPointF> cubic, quad;
        switch (command.toUpper().unicode()) {
        case u'M': {
            QPointF p;
            if (!in.point(p))
                return std::nullopt;
            current = start = origin + p;
            path.moveTo(current);
            // Further pairs after a move are lines.
            command = relative ? u'l' : u'L';
            break;
        }
        case u'L': {
            QPointF p;
            if (!in.point(p))
                return std::nullopt;
            current = origin + p;
            path.lineTo(current);
            break;
        }
        case u'H': {
            double x = 0;
            if (!in.number(x))
                return std::nullopt;
            current.setX(relative ? current.x() + x : x);
            path.lineTo(current);
            break;
        }
        case u'V': {
            double y = 0;
            if (!in.number(y))
                return std::nullopt;
            current.setY(relative ? current.y() + y : y);
            path.lineTo(current);
            break;
        }
        case u'C':
        case u'S': {
            QPointF c1, c2, p;
            if (command.toUpper() == u'C') {
                if (!in.point(c1))
                    return std::nullopt;
                c1 += origin;
            } else {
                // The previous control point mirrored through the current point: with (8,2) before
                // and (10,0) now, it is (12,-2).
                c1 = lastCubic ? 2 * current - *lastCubic : current;
            }
            if (!in.point(c2) || !in.point(p))
                return std::nullopt;
            c2 += origin;
            // All the points of a relative curve count from where the command began; `origin` is a
            // copy, so moving `current` does not disturb them.
            current = origin + p;
            path.cubicTo(c1, c2, current);
            cubic = c2;
            break;
        }
        case u'Q':
        case u'T': {
            QPointF c1, p;
            if (command.toUpper() == u'Q') {
                if (!in.point(c1))
                    return std::nullopt;
                c1 += origin;
            } else {
                c1 = lastQuad ? 2 * current - *lastQuad : current;
            }
            if (!in.point(p))
                return std::nullopt;
            current = origin + p;
            path.quadTo(c1, current);
            // The mirrored point of a T is kept as well, so a run of T commands goes on mirroring
            // from one to the next.
            quad = c1;
            break;
        }
        case u'A': {
            double rx = 0, ry = 0, rotation = 0;
            bool large = false, sweep = false;
            QPointF p;
            if (!in.number(rx) || !in.number(ry) || !in.number(rotation) || !in.flag(large) || !in.flag(sweep)
                || !in.point(p))
                return std::nullopt;
            const QPointF end = origin + p;
            arcTo(path, current, rx, ry, rotation, large, sweep, end);
            current = end;
            break;
        }
        case u'Z':
            path.closeSubpath();
            current = start;
            // A number right after a close has no command to belong to.
            command = QChar();
            break;
        default:
            return std::nullopt;
        }
        lastCubic = cubic;
        lastQuad = quad;
    }
    return path;
}

bool has(QStringView name)
{
    return find(name) != nullptr;
}

int count()
{
    return int(std::size(kIcons));
}

QString nameAt(int index)
{
    return index >= 0 && index < count() ? QString::fromLatin1(kIcons[index].name) : QString();
}

QString pathDataAt(int index)
{
    return index >= 0 && index < count() ? QString::fromLatin1(kIcons[index].path) : QString();
}

QPainterPath outline(QStringView name)
{
    const IconData *icon = find(name);
    if (!icon)
        return {};
    Cache &c = cache();
    // Held through parsing and painting, so two threads asking for the same new icon make it once;
    // the second finds it in the cache.
    const QMutexLocker lock(&c.mutex);
    return cachedOutline(c, *icon);
}

QImage image(QStringView name, QSize pixels, const QColor &color)
{
    const IconData *icon = find(name);
    if (!icon || pixels.isEmpty())
        return {};
    Cache &c = cache();
    const QMutexLocker lock(&c.mutex);
    Key key{QString::fromLatin1(icon->name), pixels, color.rgba()};
    // Returned by value: the copy shares the pixels and stays valid after the cache drops its
    // entry.
    if (const QImage *cached = c.images.object(key))
        return *cached;
    const QPainterPath shape = cachedOutline(c, *icon);
    QImage made(pixels, QImage::Format_ARGB32_Premultiplied);
    made.fill(Qt::transparent);
    {
        // The painter ends with this inner scope, before `made` is copied; QImage makes a deep
        // copy of an image still being painted, which would have another cacheKey().
        QPainter painter(&made);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Each axis is scaled on its own: 48 x 24 pixels gives factors 2 and 1, so an area that is
        // not square stretches the icon.
        painter.scale(pixels.width() / 24.0, pixels.height() / 24.0);
        painter.drawPath(shape);
    }
    // Atomic because renderCount() reads it without the mutex.
    ++g_renders;
    // The cache owns the new object and counts its bytes, 9216 for 48 x 48 pixels, so about 455 of
    // those fit. insert() may delete an object at once if it is too large, which is why `made` is
    // returned and not the pointer.
    c.images.insert(std::move(key), new QImage(made), made.sizeInBytes());
    return made;
}

int renderCount()
{
    return g_renders.load();
}

} // namespace zelvo::icons
