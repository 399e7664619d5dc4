// The icon set: reading SVG path data, every icon of the set, and the image cache.

#include "IconRaster.h"

#include <QImage>
#include <QTest>

using namespace zelvo;

// Tests the icon code in three layers: parseSvgPath() on hand-written path data, the built-in set
// read through that same parser, and the images rendered from it. The parser rows pin down a shape
// by its bounds plus one point inside and one outside, while the malformed rows demand no path at
// all. images() then compares rendered pixels with the icon's outline and watches renderCount() to
// tell a fresh rendering from a cached one. Since the render counter is shared state, it is
// compared with a value read just beforehand.
class TestIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QPointF>("inside");
        QTest::addColumn<QPointF>("outside");

        const QRectF square(2, 2, 20, 20);
        // An upright square has the same bounds whichever way it is drawn, so the two points add a
        // check that the area is really enclosed.
        QTest::newRow("absolute lines") << "M2 2H22V22H2z" << square << QPointF(12, 12) << QPointF(1, 1);
        QTest::newRow("relative lines") << "m2 2h20v20h-20z" << square << QPointF(12, 12) << QPointF(23, 12);
        QTest::newRow("pairs after a move are lines") << "M2 2 22 2 22 22 2 22z" << square << QPointF(12, 12) << QPointF(1, 12);
        // Each pair is relative to the point before it: (2,2), then +20,0 to (22,2), +0,20 to
        // (22,22) and -20,0 to (2,22). The minus sign in "20-20" also starts a new number.
        QTest::newRow("pairs after a relative move") << "m2 2 20 0 0 20-20 0z" << square << QPointF(12, 12) << QPointF(12, 23);
        // Reads as the points (2,2), (22,-0), (22,22) and (-2,22), which is why the box starts at
        // x = -2 and is 24 wide.
        QTest::newRow("numbers run together") << "M2,2L22-0 22,22-2 22.0Z" << QRectF(-2, 0, 24, 22) << QPointF(12, 12) << QPointF(23, 23);
        // A second dot starts a new number: ".5.5" is 0.5 and 0.5, and "h9.5.5" is two horizontal
        // steps, 0.5 to 10 to 10.5. The width is therefore 10.
        QTest::newRow("decimals without separators") << "M.5.5h9.5.5v9.5H.5z" << QRectF(0.5, 0.5, 10, 9.5) << QPointF(5, 5) << QPointF(11, 5);
        QTest::newRow("exponents") << "M2e0 2E0h2e1v20h-2e+1z" << square << QPointF(12, 12) << QPointF(1, 1);
        // A circle as two arcs (how the set writes circles): round, so a box corner is outside.
        QTest::newRow("circle of two arcs") << "M2 12a10 10 0 1 0 20 0a10 10 0 1 0-20 0z" << square << QPointF(12, 12)
                                            << QPointF(3.5, 3.5);
        // Flags written without separators, as the set's data does ("0 1020 0" = 0, 1, 0, 20, 0).
        QTest::newRow("arc flags run into the number") << "M2 12a10 10 0 1020 0z" << QRectF(2, 12, 20, 10) << QPointF(12, 20)
                                                      << QPointF(12, 10);
        // The arc collapses to a line from (22,2) to (22,22), leaving the triangle above the
        // diagonal: (18,6) is in it and (6,18) is not.
        QTest::newRow("arc with zero radius is a line") << "M2 2L22 2A0 0 0 0 1 22 22z" << square << QPointF(18, 6) << QPointF(6, 18);
        // S mirrors the last control point (12,2) about (12,12), giving (12,22). The first curve
        // peaks at 0.25 * 12 + 0.75 * 2 = 4.5 and the second reaches 19.5, hence a height of 15.
        QTest::newRow("cubic and smooth cubic") << "M2 12C2 2 12 2 12 12S22 22 22 12z" << QRectF(2, 4.5, 20, 15) << QPointF(7, 8)
                                               << QPointF(7, 16);
        // T mirrors the control point (7,2) to (17,22). The curve turns at 0.5 * 12 + 0.5 * 2 = 7
        // and, on the other side, at 17.
        QTest::newRow("quadratic and smooth quadratic") << "M2 12Q7 2 12 12T22 12z" << QRectF(2, 7, 20, 10) << QPointF(7, 9)
                                                       << QPointF(7, 14);
        // Two squares drawn the same way round: the inner one stays filled (non-zero rule).
        QTest::newRow("non-zero fill") << "M2 2H22V22H2zM7 7H17V17H7z" << square << QPointF(12, 12) << QPointF(1, 1);
    }
    void parse()
    {
        QFETCH(QString, data);
        QFETCH(QRectF, bounds);
        QFETCH(QPointF, inside);
        QFETCH(QPointF, outside);
        const std::optional<QPainterPath> path = icons::parseSvgPath(data);
        QVERIFY(path);
        // boundingRect() follows the curve itself. controlPointRect() would give 2 to 22
        // vertically for the cubic row instead of 4.5 to 19.5.
        const QRectF got = path->boundingRect();
        // The four edges are compared one by one with a small tolerance, because curves and arcs
        // do not land on exact coordinates.
        QVERIFY2(std::abs(got.left() - bounds.left()) < 0.05 && std::abs(got.top() - bounds.top()) < 0.05
                     && std::abs(got.right() - bounds.right()) < 0.05 && std::abs(got.bottom() - bounds.bottom()) < 0.05,
                 qPrintable(QStringLiteral("bounds %1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
        // contains() uses the fill rule stored in the path. QPainterPath starts with odd-even,
        // under which (12,12) in the nested squares would count as outside, so the parser has to
        // select the winding rule.
        QVERIFY(path->contains(inside));
        QVERIFY(!path->contains(outside));
    }

    void malformed_data()
    {
        QTest::addColumn<QString>("data");
        QTest::newRow("no command first") << "2 2L4 4";
        QTest::newRow("unknown command") << "M2 2X4 4";
        QTest::newRow("move without its y") << "M2";
        QTest::newRow("line without numbers") << "M2 2L";
        // A close takes no numbers, so the pair after it cannot repeat the previous command as it
        // would after a move or a line.
        QTest::newRow("number after a close") << "M2 2h4v4z 3 3";
        QTest::newRow("arc flag not 0 or 1") << "M2 2a1 1 0 2 0 3 3";
        // An arc needs seven numbers and this one has five.
        QTest::newRow("arc missing its end") << "M2 2a1 1 0 0 1";
        QTest::newRow("a lone sign") << "M2 - 2";
        QTest::newRow("a lone dot") << "M2 . 2";
    }
    void malformed()
    {
        QFETCH(QString, data);
        // Bad data rejects the whole string: "M2 2X4 4" starts with a valid move, yet no partial
        // path may come back.
        QVERIFY(!icons::parseSvgPath(data));
    }

    // Every icon of the set reads whole and lies in its 24 x 24 box.
    void everyIconReads()
    {
        const QStringList names = {QStringLiteral("bolt"), QStringLiteral("power_settings_new"), QStringLiteral("arrow_back"),
                                   QStringLiteral("check_circle"), QStringLiteral("settings"), QStringLiteral("qr_code_2")};
        // These lookups by name complement the loop below, which walks the set by index and would
        // not notice an icon missing from it.
        for (const QString &name : names)
            QVERIFY2(icons::has(name), qPrintable(name));
        const int count = icons::count();
        QVERIFY(count >= names.size());
        for (int i = 0; i < count; ++i) {
            const QString name = icons::nameAt(i);
            const QString data = icons::pathDataAt(i);
            const std::optional<QPainterPath> path = icons::parseSvgPath(data);
            QVERIFY2(path && !path->isEmpty(), qPrintable(name));
            const QRectF box = path->boundingRect();
            // Catches data that parses but leaves only a speck or a flat line.
            QVERIFY2(box.width() > 3 && box.height() > 3, qPrintable(name));
            // The box is widened by 0.01 on each side, 24 + 2 * 0.01 = 24.02, so rounding at the
            // border does not fail an icon that fills it.
            QVERIFY2(QRectF(-0.01, -0.01, 24.02, 24.02).contains(box), qPrintable(name));
        }
    }

    void images()
    {
        // An unknown or empty name and a size with a zero side give a null image, not a blank one.
        QVERIFY(icons::image(u"no_such_icon", QSize(24, 24), Qt::white).isNull());
        QVERIFY(icons::image(u"", QSize(24, 24), Qt::white).isNull());
        QVERIFY(icons::image(u"bolt", QSize(0, 0), Qt::white).isNull());
        QVERIFY(icons::image(u"bolt", QSize(24, 0), Qt::white).isNull());

        // Made once, then answered from the cache.
        const int before = icons::renderCount();
        const QImage white = icons::image(u"check_circle", QSize(48, 48), Qt::white);
        QCOMPARE(white.size(), QSize(48, 48));
        QCOMPARE(icons::renderCount(), before + 1);
        // Equal cache keys mean both QImages share the same pixel data; a second rendering would
        // have a key of its own even with identical pixels.
        QCOMPARE(icons::image(u"check_circle", QSize(48, 48), Qt::white).cacheKey(), white.cacheKey());
        QCOMPARE(icons::renderCount(), before + 1);

        // Another colour or size is another image.
        const QImage red = icons::image(u"check_circle", QSize(48, 48), QColor(255, 0, 0));
        QVERIFY(red.cacheKey() != white.cacheKey());
        const QImage big = icons::image(u"check_circle", QSize(96, 96), Qt::white);
        QCOMPARE(big.size(), QSize(96, 96));
        // Three renderings since the start: white at 48, red at 48 and white at 96.
        QCOMPARE(icons::renderCount(), before + 3);

        // The fill follows the outline scaled to the image, in the asked colour: pixels whose
        // centre lies well inside are opaque in that colour, those well outside transparent.
        const QPainterPath shape = icons::outline(u"check_circle");
        int checked = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                // Maps a pixel centre to the 24-unit outline. 48 pixels over 24 units is 2 pixels
                // per unit, so x = 10 becomes 10.5 / 2 = 5.25.
                const QPointF at((x + 0.5) / 2, (y + 0.5) / 2);
                // The probe is one unit wide, or 2 x 2 pixels, around the centre. It covers more
                // than the pixel itself, so a pixel touched by the edge is neither in nor out.
                const bool in = shape.contains(QRectF(at - QPointF(0.5, 0.5), QSizeF(1, 1)));
                const bool out = !shape.intersects(QRectF(at - QPointF(0.5, 0.5), QSizeF(1, 1)));
                if (!in && !out)
                    continue; // the antialiased edge
                ++checked;
                QCOMPARE(red.pixel(x, y), in ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 0, 0));
            }
        }
        // Guards against passing with hardly any comparisons: more than 1152 of the 2304 pixels
        // must have been compared.
        QVERIFY(checked > 48 * 48 / 2);
    }
};

// Rendering into a QImage needs no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestIcons)
#include "tst_Icons.moc"
