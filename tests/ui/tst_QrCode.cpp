// QR codes: what the share sheet draws reads back through the scanner's decoding; the scanner
// takes the first text once from camera frames, the screens and image files; and the
// command-line tool's "qr" commands round-trip through PNG files and text blocks.

#include "QrScanner.h"
#include "fixtures/TestHelpers.h"
#include "qr/QrCode.h"
#include "qr/QrDecode.h"
#include "qr/QrDecodeWorker.h"
#include "util/Json.h"

#include <QDir>
#include <QPainter>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QTransform>
#include <QVideoSink>
#include <atomic>
#include <memory>
#include <thread>

using namespace zelvo;
using namespace zelvo::test;

// The macro has to stand outside any namespace; it makes the enum known to Qt's meta-type system,
// so that the data table of cameraFrameFormats can carry it through addColumn and QFETCH.
Q_DECLARE_METATYPE(QVideoFrameFormat::PixelFormat)

namespace {

// A config link of the length real VLESS REALITY links reach.
QString longVlessLink()
{
    // The link ends in "#", so all the padding added below falls into the fragment, and the part
    // before it stays a complete link.
    QString link = QStringLiteral(
        "vless://3f1c9a52-8d7e-4b0a-9c61-2e5d7f8a9b10@203.0.113.17:443?encryption=none&flow=xtls-rprx-vision"
        "&security=reality&sni=www.example.com&fp=chrome&pbk=Zq3mJ8r0x1vYb2N6kT4uH9wLp5cE7sA0dG3fR8yQ1iU"
        "&sid=6ba85179e30d4fc2&spx=%2F&type=tcp&headerType=none#");
    // Each pass adds five characters, so the result is 600 to 604 characters long and comes out
    // the same on every call.
    while (link.size() < 600)
        link += QStringLiteral("node-");
    return link;
}

// A white picture with the given codes' pictures stacked from the top.
QImage stacked(const QList<QImage> &codes)
{
    // Each code gets a band 280 pixels high below a margin of 20: two codes make a page of 300 by
    // 580, drawn at y = 20 and y = 300. A picture wider than 270 pixels would be cut off at the
    // right edge, as drawing starts at x = 30.
    QImage page(300, 20 + 280 * int(codes.size()), QImage::Format_RGB32);
    // A new QImage holds uninitialised memory, so the page must be filled before anything is drawn
    // on it; otherwise the space around the codes would be noise.
    page.fill(Qt::white);
    QPainter p(&page);
    for (int i = 0; i < codes.size(); ++i)
        p.drawImage(30, 20 + 280 * i, codes[i]);
    return page;
}

// A picture tiled with squares like a code's corner squares (dark, light, dark: 7, 5 and 3
// modules wide), `gap` light modules apart: a few kilobytes as PNG, and a reader that tries every
// three of them as a code's corners never ends.
QImage crowded(int side, int module, int gap)
{
    QImage page(side, side, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    // The distance between the left edges of neighbouring squares. With module 2 and gap 1 it is
    // 16 pixels, for squares 14 pixels wide.
    const int pitch = (7 + gap) * module;
    // Only whole squares are drawn. For a side of 1400 with module 2 and gap 1, the last one
    // starts at 1376, which makes 87 in each direction.
    for (int y = 0; y + 7 * module <= side; y += pitch) {
        for (int x = 0; x + 7 * module <= side; x += pitch) {
            // The three fills must go from the largest to the smallest, as each covers the middle
            // of the one before. Along the centre line this leaves dark and light runs of 1, 1, 3,
            // 1 and 1 modules.
            p.fillRect(x, y, 7 * module, 7 * module, Qt::black);
            p.fillRect(x + module, y + module, 5 * module, 5 * module, Qt::white);
            p.fillRect(x + 2 * module, y + 2 * module, 3 * module, 3 * module, Qt::black);
        }
    }
    return page;
}

// The counterpart of stacked() for tests that need a readable picture without a code.
QImage blank()
{
    QImage page(320, 320, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

// A camera frame holding the picture, in one of the formats cameras deliver.
QVideoFrame frameOf(const QImage &picture, QVideoFrameFormat::PixelFormat format)
{
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QVideoFrame frame(QVideoFrameFormat(picture.size(), format));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const int w = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        const uchar *luma = gray.constScanLine(y);
        switch (format) {
        case QVideoFrameFormat::Format_Y8:
        case QVideoFrameFormat::Format_NV12:
            // Rows are copied one at a time because the frame's bytesPerLine may be larger than
            // the picture's width. For NV12 this fills plane 0, the brightness; its colour plane
            // follows after the loop.
            std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), luma, std::size_t(w));
            break;
        case QVideoFrameFormat::Format_YUYV:
            for (int x = 0; x < w; ++x) {
                // YUYV packs two bytes for each pixel: brightness at the even offsets, colour at
                // the odd ones. Pixel 3 has its brightness at byte 6 and its colour byte at 7,
                // where 128 stands for no colour.
                frame.bits(0)[y * frame.bytesPerLine(0) + 2 * x] = luma[x];
                frame.bits(0)[y * frame.bytesPerLine(0) + 2 * x + 1] = 128;
            }
            break;
        default:
            std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), rgb.constScanLine(y), std::size_t(4 * w));
        }
    }
    // NV12 keeps its colour values in a second plane, which the row loop does not touch. The whole
    // plane is set at once, padding included.
    if (format == QVideoFrameFormat::Format_NV12) // neutral chroma
        std::memset(frame.bits(1), 128, std::size_t(frame.mappedBytes(1)));
    // The written pixels belong to the frame only once it is unmapped, so this has to come before
    // the frame is handed to a sink.
    frame.unmap();
    return frame;
}

// A window showing a picture, for the screen source to find.
class PictureWindow : public QRasterWindow
{
public:
    explicit PictureWindow(QImage picture)
        : m_picture(std::move(picture))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The window is painted white to its edges, so the code has light surroundings whatever
        // lies behind the window on the desktop.
        p.fillRect(QRect(QPoint(), size()), Qt::white);
        p.drawImage(20, 20, m_picture);
    }

private:
    QImage m_picture;
};

// The code a terminal shows for text blocks, back as a picture: each character one module wide
// and two high, ink black.
QImage blocksToImage(const QString &blocks)
{
    // Skipping empty parts drops the piece after the last newline, which would otherwise add a
    // blank row two modules high.
    const QStringList lines = blocks.split(u'\n', Qt::SkipEmptyParts);
    const int scale = 6;
    // The width is taken from the first line, so the lines are expected to be equally long.
    // Without any lines the image is 0 by 0 and therefore null, which cliTextBlocksRoundTrip
    // checks for.
    const int columns = lines.isEmpty() ? 0 : int(lines.first().size());
    QImage image(columns * scale, int(lines.size()) * 2 * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int row = 0; row < lines.size(); ++row) {
        for (int x = 0; x < lines[row].size(); ++x) {
            const QChar c = lines[row][x];
            // A full block inks both halves, an upper or lower half block only its own, and any
            // other character, such as a space, leaves both white. In row 1 the upper half starts
            // at y = 12 and the lower one at y = 18, each 6 pixels high.
            const bool top = c == u'█' || c == u'▀', bottom = c == u'█' || c == u'▄';
            if (top)
                p.fillRect(x * scale, 2 * row * scale, scale, scale, Qt::black);
            if (bottom)
                p.fillRect(x * scale, (2 * row + 1) * scale, scale, scale, Qt::black);
        }
    }
    return image;
}

// The CLI's environment of a machine without a display.
CliRun runHeadlessCli(const QStringList &args)
{
    // The guard is a named local so that it lives until runCli has returned; as a temporary it
    // would be gone before the tool starts.
    EnvGuard env{{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    return runCli(args);
}

// Reads the tool's output as one JSON value a line. Empty lines are skipped, such as the piece
// after the final newline.
QList<OJson> jsonLines(const QByteArray &out)
{
    QList<OJson> lines;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const std::optional<OJson> j = parseJson(QString::fromUtf8(line));
        // A line that does not parse still takes a place in the list, as a default value, so the
        // tests' line counts include it and their content checks then fail.
        lines.append(j ? *j : OJson());
    }
    return lines;
}

// A line without a "texts" array and a line with an empty one both give an empty list. Tests that
// expect no texts therefore check the array itself as well.
QStringList textsOf(const OJson &line)
{
    QStringList texts;
    if (line.contains("texts") && line["texts"].is_array()) {
        for (const OJson &t : line["texts"])
            texts.append(fromStd(t.get<std::string>()));
    }
    return texts;
}

} // namespace

// Each test slot with a matching _data slot runs once for each row of that table. The tests share
// only m_dir, and everything else, such as scanners, sinks and spies, is made anew inside the
// test.
class TestQrCode : public QObject
{
    Q_OBJECT

    QString m_dir;

    // Writes into the current test's directory, in the picture format that the name's suffix
    // selects. A failed write gives an empty path, so a test that goes on with it fails at its own
    // checks.
    QString save(const QImage &image, const QString &name)
    {
        const QString path = QDir(m_dir).filePath(name);
        return image.save(path) ? path : QString();
    }

private Q_SLOTS:
    // Qt Test calls init() before every test function and again before every data row, so rows
    // that use the same file name start from a directory made for them.
    void init() { m_dir = freshDir(QStringLiteral("qr")); }

    // --- encoding and decoding ---------------------------------------------------------------

    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii link") << QStringLiteral("https://example.org/sub?token=abc123&x=1");
        QTest::newRow("vless link of 600 characters") << longVlessLink();
        // Letters that take several bytes in UTF-8, and an emoji that takes two QChars, must come
        // back unchanged.
        QTest::newRow("persian and emoji") << QStringLiteral("کانفیگ من 🚀 — سرور آلمان");
    }

    void roundTrip()
    {
        QFETCH(QString, text);
        const QImage image = qr::encode(text);
        QCOMPARE(image.size(), QSize(qr::kImageSide, qr::kImageSide));
        // The quiet zone is white all round.
        for (int i = 0; i < qr::kImageSide; ++i) {
            for (int d = 0; d < qr::kQuietZone; ++d) {
                // The four checks cover the top, left, bottom and right bands. For d = 0 they look
                // at the outermost pixels, and for d = kQuietZone - 1 at the innermost ones of the
                // zone.
                QCOMPARE(image.pixel(i, d), qRgb(255, 255, 255));
                QCOMPARE(image.pixel(d, i), qRgb(255, 255, 255));
                QCOMPARE(image.pixel(i, qr::kImageSide - 1 - d), qRgb(255, 255, 255));
                QCOMPARE(image.pixel(qr::kImageSide - 1 - d, i), qRgb(255, 255, 255));
            }
        }
        // Comparing with a list of one also shows that the same code is not reported twice.
        QCOMPARE(qr::decode(image), QStringList{text});
    }

    void textThatDoesNotFitGivesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        // The pair of rows pins the limit from both sides: exactly kMaxBytes ASCII letters must
        // fit, and one more must not.
        QTest::newRow("largest that fits") << QString(qr::kMaxBytes, u'a') << true;
        QTest::newRow("one byte more") << QString(qr::kMaxBytes + 1, u'a') << false;
        // U+06A9 takes two bytes in UTF-8, so kMaxBytes / 2 + 1 of them exceed the limit, although
        // their number as characters is far below it. An encoder that counted characters would let
        // this through.
        QTest::newRow("persian over the byte limit") << QString(qr::kMaxBytes / 2 + 1, QChar(0x06A9)) << false;
        QTest::newRow("empty") << QString() << false;
    }

    void textThatDoesNotFitGivesNothing()
    {
        QFETCH(QString, text);
        QFETCH(bool, fits);
        // The picture and the bare matrix must agree on what fits: a null image goes together with
        // an empty matrix.
        QCOMPARE(qr::encode(text).isNull(), !fits);
        QCOMPARE(qr::encodeMatrix(text).isEmpty(), !fits);
    }

    // Pictures come in every format: transparency reads as white paper, not as black.
    void decodesAnyPictureFormat_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<bool>("transparentPaper");
        QTest::newRow("rgb888") << QImage::Format_RGB888 << false;
        QTest::newRow("indexed") << QImage::Format_Indexed8 << false;
        QTest::newRow("mono") << QImage::Format_Mono << false;
        QTest::newRow("argb with transparent paper") << QImage::Format_ARGB32 << true;
    }

    void decodesAnyPictureFormat()
    {
        QFETCH(QImage::Format, format);
        QFETCH(bool, transparentPaper);
        QImage image = qr::encode(QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzcw@198.51.100.4:8388#x"));
        if (transparentPaper) {
            QImage clear(image.size(), QImage::Format_ARGB32);
            // Qt::transparent is black with an alpha of zero. A reader that ignored alpha would
            // see black paper under black modules and find no code.
            clear.fill(Qt::transparent);
            QPainter p(&clear);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < 128)
                        clear.setPixel(x, y, qRgba(0, 0, 0, 255));
            image = clear;
        } else {
            image = image.convertToFormat(format);
        }
        // Makes sure that the picture really has the format the row is about before decoding is
        // judged.
        QCOMPARE(image.format(), format);
        QCOMPARE(qr::decode(image), QStringList{QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzcw@198.51.100.4:8388#x")});
    }

    void firstTextSkipsBlankCodes_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("first");
        QTest::newRow("none") << QStringList{} << QString();
        // The rule skips texts made only of white space, tabs and newlines included, and trims the
        // one it returns.
        QTest::newRow("blank then text") << QStringList{QString(), QStringLiteral(" \t\n"), QStringLiteral("  vless://a@b:1  ")}
                                         << QStringLiteral("vless://a@b:1");
        QTest::newRow("first of two") << QStringList{QStringLiteral("one"), QStringLiteral("two")} << QStringLiteral("one");
        QTest::newRow("only blanks") << QStringList{QStringLiteral(" "), QString()} << QString();
    }

    void firstTextSkipsBlankCodes()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, first);
        QCOMPARE(qr::firstText(texts), first);
    }

    // The scanner reads the camera list (also while it watches for cameras coming and going)
    // without a device watcher, which would start the audio service's client as well: where
    // there is no audio service, that logged a failure each time the scanner opened.
    void camerasAreReadWithoutAudio()
    {
        // The list is static because qInstallMessageHandler takes a plain function pointer: the
        // lambda may capture nothing, yet it can still use a static. It is cleared since it
        // outlives the call.
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                warnings << text;
        });
        {
            QrScanner scanner;
            QSignalSpy watching(&scanner, &QrScanner::watchingChanged);
            // This holds on machines with and without a camera, so the test does not depend on the
            // hardware.
            QCOMPARE(scanner.hasCamera(), !scanner.cameras().isEmpty());
            scanner.setWatching(true);
            QVERIFY(scanner.watching());
            // Asking for the state it already has must not signal again. Of the three calls, only
            // the first and the last change anything, which gives the count of 2 below.
            scanner.setWatching(true);
            scanner.setWatching(false);
            QVERIFY(!scanner.watching());
            QCOMPARE(watching.count(), 2);
        }
        // The former handler goes back in before the verdict, so that a failure is reported the
        // usual way and not swallowed into the list.
        qInstallMessageHandler(previous);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // Two codes in one picture, the first without text: the decoder reports both, in order, and
    // the scanner's rule takes the second.
    void blankFirstCodeGivesTheSecond()
    {
        const QImage page = stacked({qr::encode(QStringLiteral("   ")), qr::encode(QStringLiteral("trojan://p@192.0.2.9:443#second"))});
        const QStringList texts = qr::decode(page);
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts.first().trimmed().isEmpty());
        QCOMPARE(qr::firstText(texts), QStringLiteral("trojan://p@192.0.2.9:443#second"));

        // The same page goes through the scanner as a file, to show that it applies the rule of
        // firstText and does not just take the first entry.
        QrScanner scanner;
        QSignalSpy finished(&scanner, &QrScanner::finished);
        scanner.scanFile(QUrl::fromLocalFile(save(page, QStringLiteral("two.png"))));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("trojan://p@192.0.2.9:443#second"));
    }

    // Genuine codes in the pictures people read: drawn small, turned, several on a page.
    void decodesCodesAsPicturesShowThem_data()
    {
        // The code of this long link has many small modules, which makes shrinking and turning it
        // harder to read than with a short text.
        const QString link = longVlessLink();
        const QImage code = qr::encode(link);
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("small, under 2 pixels a module")
            << stacked({code.scaled(code.size() * 0.6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)}) << QStringList{link};
        QTest::newRow("turned by 30 degrees") << code.transformed(QTransform().rotate(30), Qt::SmoothTransformation) << QStringList{link};
        QTest::newRow("upside down") << code.transformed(QTransform().rotate(180)) << QStringList{link};
        QImage page(1000, 600, QImage::Format_RGB32);
        page.fill(Qt::white);
        QStringList eight;
        QPainter p(&page);
        for (int i = 0; i < 8; ++i) {
            eight << QStringLiteral("trojan://pass%1@192.0.2.%1:443?sni=example.com#").arg(i) + QString(200, u'n');
            // Four codes in a row and two rows: number 5 goes to x = 250 and y = 300.
            p.drawImage((i % 4) * 250, (i / 4) * 300, qr::encode(eight.last()));
        }
        // The painter is finished before the page is copied into the data row, so no painting is
        // pending on the shared pixels.
        p.end();
        QTest::newRow("eight dense codes on a page") << page << eight;
        // 5000 by 4000 is 20 million pixels, above the limit, so this row takes the shrinking
        // path. The code is drawn at four times its size, which leaves its modules large enough
        // afterwards.
        QImage photo(5000, 4000, QImage::Format_Grayscale8); // read shrunk to 16 megapixels
        photo.fill(255);
        QPainter(&photo).drawImage(2000, 1500, code.scaled(code.size() * 4));
        QTest::newRow("a 20-megapixel photo") << photo << QStringList{link};
    }

    void decodesCodesAsPicturesShowThem()
    {
        QFETCH(QImage, picture);
        QFETCH(QStringList, texts);
        QStringList found = qr::decode(picture);
        // Both lists are sorted because this test is about which codes are found, not in which
        // order; the order is checked in blankFirstCodeGivesTheSecond.
        found.sort();
        texts.sort();
        QCOMPARE(found, texts);
    }

    // A small picture crowded with corner-like squares ends as a picture without a code, read
    // directly, by the scanner and by the command-line tool.
    void crowdedPictureEndsWithoutCode_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("gap");
        // Squares two pixels a module, one module apart: 87 by 87 of them, 7,569 in all.
        QTest::newRow("1,400 pixels of squares 14 pixels wide") << 2 << 1;
        // Squares one pixel a module without any gap: 200 by 200, or 40,000 in all, whose dark
        // borders run into each other.
        QTest::newRow("1,400 pixels of touching squares 7 pixels wide") << 1 << 0;
    }

    void crowdedPictureEndsWithoutCode()
    {
        QFETCH(int, module);
        QFETCH(int, gap);
        const QImage picture = crowded(1400, module, gap);
        const QString path = save(picture, QStringLiteral("crowded.png"));
        // Keeps the premise true that the file is small, so a limit on file size alone would not
        // stop such a picture.
        QVERIFY(QFileInfo(path).size() < 64 * 1024);

        // On a thread of its own, so that a reading that never ends fails the test instead of
        // holding it; the generous limit only guards against a hang (the budget is 2 s).
        struct Outcome
        {
            // The thread sets this flag after it has written the texts, and the test reads the
            // texts only once it has seen the flag, so the two never touch the list at the same
            // time.
            std::atomic<bool> done = false;
            QStringList texts;
        };
        // Test and thread own the outcome together. When the wait below times out, the test
        // returns while the detached thread may still be running, and a local variable would then
        // be gone when the thread writes to it.
        auto outcome = std::make_shared<Outcome>();
        std::thread([outcome, picture] {
            outcome->texts = qr::decode(picture);
            outcome->done = true;
        }).detach();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        QCOMPARE(outcome->texts, QStringList());

        QrScanner scanner;
        QSignalSpy problems(&scanner, &QrScanner::problemReported);
        scanner.scanFile(QUrl::fromLocalFile(path));
        QTRY_COMPARE_WITH_TIMEOUT(problems.size(), 1, 30000);
        QCOMPARE(scanner.problem(), QrScanner::NothingFound);
        QVERIFY(!scanner.reading());

        // For the tool, a picture without a code is a normal answer: exit code 0 and one line with
        // an empty list of texts, not an error.
        const CliRun r = runHeadlessCli({QStringLiteral("qr"), QStringLiteral("decode"), path});
        QCOMPARE(r.code, 0);
        const QList<OJson> lines = jsonLines(r.out);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0]["texts"].is_array() && lines[0]["texts"].empty());
    }

    // Requests never queue up behind each other: of two made in a row, only the newer is
    // answered, whether the older was still waiting or already being read.
    void onlyTheNewestRequestIsAnswered()
    {
        qr::DecodeWorker worker;
        QSignalSpy finished(&worker, &qr::DecodeWorker::finished);
        QSignalSpy busy(&worker, &qr::DecodeWorker::busyChanged);
        worker.read({stacked({qr::encode(QStringLiteral("older"))})});
        // The first picture is blank, so the answer also shows that all pictures of one request
        // are read and their texts joined. The returned number is what the finished signal carries
        // as its first argument.
        const quint64 newer = worker.read({blank(), stacked({qr::encode(QStringLiteral("newer"))})});
        // No events have been processed since the calls, so the worker must report itself busy
        // from the call on and not only when the reading starts.
        QVERIFY(worker.busy());
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!worker.busy());
        QCOMPARE(finished.first().at(0).value<quint64>(), newer);
        QCOMPARE(finished.first().at(1).toStringList(), QStringList{QStringLiteral("newer")});
        // Busy changes twice, on and off. The switch from the older request to the newer one must
        // not show as a pause in between.
        QCOMPARE(busy.size(), 2);
        QTest::qWait(200); // the older one's texts, if it was read, are dropped
        QCOMPARE(finished.size(), 1);
    }

    // --- the scanner ---------------------------------------------------------------------------

    void fileSource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << QStringLiteral("code.png");
        // JPEG is lossy and blurs the edges of modules, so this row shows that the reader copes
        // with uneven black and white.
        QTest::newRow("jpeg") << QStringLiteral("code.jpg");
    }

    void fileSource()
    {
        QFETCH(QString, name);
        const QString text = longVlessLink();
        const QString path = save(stacked({qr::encode(text)}), name);
        QVERIFY(!path.isEmpty());
        QrScanner scanner;
        QSignalSpy finished(&scanner, &QrScanner::finished);
        QSignalSpy problems(&scanner, &QrScanner::problemReported);
        scanner.scanFile(QUrl::fromLocalFile(path));
        // Checked before the event loop runs again: the scanner counts as reading as soon as
        // scanFile returns.
        QVERIFY(scanner.reading());
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!scanner.reading());
        QCOMPARE(finished.first().first().toString(), text);
        QCOMPARE(problems.size(), 0);
        QVERIFY(scanner.done());
    }

    void fileWithoutCodeReportsAndStaysOpen_data()
    {
        QTest::addColumn<QString>("file"); // "blank", "text", "missing", or a URL as given
        QTest::addColumn<QrScanner::Problem>("problem");
        QTest::newRow("picture without a code") << QStringLiteral("blank") << QrScanner::NothingFound;
        QTest::newRow("only a blank code") << QStringLiteral("blank code") << QrScanner::NothingFound;
        QTest::newRow("not a picture") << QStringLiteral("text") << QrScanner::ImageUnreadable;
        QTest::newRow("missing file") << QStringLiteral("missing") << QrScanner::ImageUnreadable;
        // The scanner must refuse the address by its scheme and report it like an unreadable
        // picture.
        QTest::newRow("web address is not fetched") << QStringLiteral("http://127.0.0.1:9/code.png") << QrScanner::ImageUnreadable;
    }

    void fileWithoutCodeReportsAndStaysOpen()
    {
        QFETCH(QString, file);
        QFETCH(QrScanner::Problem, problem);
        QUrl url;
        if (file == u"blank") {
            url = QUrl::fromLocalFile(save(blank(), QStringLiteral("blank.png")));
        } else if (file == u"blank code") {
            url = QUrl::fromLocalFile(save(stacked({qr::encode(QStringLiteral("  "))}), QStringLiteral("blankcode.png")));
        } else if (file == u"text") {
            // The name ends in .png but the content is plain text, so the failure has to come from
            // reading the content, not from the suffix.
            const QString path = QDir(m_dir).filePath(QStringLiteral("notes.png"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("vless://not-a-picture");
            f.close();
            url = QUrl::fromLocalFile(path);
        } else if (file == u"missing") {
            url = QUrl::fromLocalFile(QDir(m_dir).filePath(QStringLiteral("gone.png")));
        } else {
            url = QUrl(file);
        }
        QrScanner scanner;
        QSignalSpy finished(&scanner, &QrScanner::finished);
        QSignalSpy problems(&scanner, &QrScanner::problemReported);
        scanner.scanFile(url);
        QTRY_COMPARE(problems.size(), 1);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(scanner.problem(), problem);
        // A problem does not end the scan: the scanner is neither done nor reading, and so can
        // take the next source.
        QVERIFY(!scanner.done());
        QVERIFY(!scanner.reading());

        // Still open: the next source that has a code gives the result.
        scanner.scanFile(QUrl::fromLocalFile(save(stacked({qr::encode(QStringLiteral("next"))}), QStringLiteral("next.png"))));
        QTRY_COMPARE(finished.size(), 1);
        // The earlier problem is cleared by the new scan, so a screen bound to it does not go on
        // showing the old message.
        QCOMPARE(scanner.problem(), QrScanner::NoProblem);
    }

    // The path given as text (as a QML string arrives) works like a file URL.
    void filePathAsText()
    {
        const QString path = save(stacked({qr::encode(QStringLiteral("by path"))}), QStringLiteral("p.png"));
        QrScanner scanner;
        QSignalSpy finished(&scanner, &QrScanner::finished);
        // Built from a bare path, the URL has no "file" scheme, and the scanner has to take it as
        // a local path all the same.
        scanner.scanFile(QUrl(path));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("by path"));
    }

    void twoDetectionsGiveOneResult()
    {
        QrScanner scanner;
        QSignalSpy finished(&scanner, &QrScanner::finished);
        QVideoSink sink;
        scanner.setVideoSink(&sink);
        // Three sources follow each other: this frame, a second frame and a file. The first text
        // ends the scan, and what comes after it is ignored until reset().
        sink.setVideoFrame(frameOf(stacked({qr::encode(QStringLiteral("first"))}), QVideoFrameFormat::Format_Y8));
        QTest::qWait(QrScanner::kFrameIntervalMs + 50); // past the frame interval, so the next frame is read
        sink.setVideoFrame(frameOf(stacked({qr::encode(QStringLiteral("second"))}), QVideoFrameFormat::Format_Y8));
        scanner.scanFile(QUrl::fromLocalFile(save(stacked({qr::encode(QStringLiteral("third"))}), QStringLiteral("t.png"))));
        QTRY_COMPARE(finished.size(), 1);
        QTest::qWait(100); // nothing more comes
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("first"));

        // Opened again, it returns again.
        scanner.reset();
        QTest::qWait(QrScanner::kFrameIntervalMs + 50); // past the frame interval, so the next frame is read
        sink.setVideoFrame(frameOf(stacked({qr::encode(QStringLiteral("again"))}), QVideoFrameFormat::Format_Y8));
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished.last().first().toString(), QStringLiteral("again"));
    }

    void cameraFrameFormats_data()
    {
        QTest::addColumn<QVideoFrameFormat::PixelFormat>("format");
        QTest::newRow("Y8") << QVideoFrameFormat::Format_Y8;
        QTest::newRow("NV12") << QVideoFrameFormat::Format_NV12;
        QTest::newRow("YUYV") << QVideoFrameFormat::Format_YUYV;
        // Asking Qt for the counterpart of RGB32 gives the byte order of the machine, which is
        // what the plain row copy in frameOf() needs.
        QTest::newRow("XRGB") << QVideoFrameFormat::pixelFormatFromImageFormat(QImage::Format_RGB32);
    }

    void cameraFrameFormats()
    {
        QFETCH(QVideoFrameFormat::PixelFormat, format);
        const QVideoFrame frame = frameOf(stacked({qr::encode(QStringLiteral("hy2://secret@192.0.2.1:443#f"))}), format);
        // frameOf() returns an invalid frame when mapping fails; caught here, that does not look
        // like a decoding failure.
        QVERIFY(frame.isValid());
        QrScanner scanner;
        QSignalSpy finished(&scanner, &QrScanner::finished);
        QVideoSink sink;
        scanner.setVideoSink(&sink);
        sink.setVideoFrame(frame);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("hy2://secret@192.0.2.1:443#f"));
    }

    // Frames come 30 a second; the scanner reads only a few of them.
    void framesInQuickSuccessionAreDropped()
    {
        QrScanner scanner;
        QSignalSpy finished(&scanner, &QrScanner::finished);
        QVideoSink sink;
        scanner.setVideoSink(&sink);
        const QImage code = stacked({qr::encode(QStringLiteral("code"))});
        // The blank frame is the one that is read; it starts the interval without giving a result
        // that would end the scan.
        sink.setVideoFrame(frameOf(blank(), QVideoFrameFormat::Format_Y8));
        sink.setVideoFrame(frameOf(code, QVideoFrameFormat::Format_Y8)); // right after the first: dropped
        QTest::qWait(QrScanner::kFrameIntervalMs + 50); // past the frame interval, so the next frame is read
        // Still nothing after the interval: the second frame was dropped for good and not kept for
        // later, as its code would have given a result by now.
        QCOMPARE(finished.size(), 0);
        sink.setVideoFrame(frameOf(code, QVideoFrameFormat::Format_Y8));
        QTRY_COMPARE(finished.size(), 1);
    }

    void screenSource()
    {
        PictureWindow window(qr::encode(QStringLiteral("wireguard://key@198.51.100.2:51820#screen")));
        window.setGeometry(40, 40, 300, 300);
        window.show();
        // The code has to be on the screen before the screens are grabbed, and show() alone does
        // not wait for that.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QrScanner scanner;
        QSignalSpy finished(&scanner, &QrScanner::finished);
        scanner.scanScreens();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("wireguard://key@198.51.100.2:51820#screen"));
    }

    void screenWithoutCode_data()
    {
        QTest::addColumn<QList<QImage>>("screens");
        QTest::addColumn<QrScanner::Problem>("problem");
        QTest::newRow("two screens, no code") << QList<QImage>{blank(), blank()} << QrScanner::NothingFound;
        // No pictures at all is a different problem from pictures without a code, so the user can
        // be told that the screen could not be read.
        QTest::newRow("no picture of any screen") << QList<QImage>{} << QrScanner::ScreenUnavailable;
    }

    void screenWithoutCode()
    {
        QFETCH(QList<QImage>, screens);
        QFETCH(QrScanner::Problem, problem);
        QrScanner scanner;
        // The replacement hands out fixed pictures, so the result does not depend on what the
        // machine's real screens show.
        scanner.setScreenGrabber([screens] { return screens; });
        QSignalSpy finished(&scanner, &QrScanner::finished);
        QSignalSpy problems(&scanner, &QrScanner::problemReported);
        scanner.scanScreens();
        QTRY_COMPARE(problems.size(), 1);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(scanner.problem(), problem);
    }

    void pickedImageFile()
    {
        const QString path = save(stacked({qr::encode(QStringLiteral("picked"))}), QStringLiteral("picked.png"));
        QrScanner scanner;
        std::function<void(std::optional<QString>)> answer;
        QStringList filters;
        // Stands in for the file dialog: it keeps the filters and the callback and returns at
        // once, so the test decides when and how the user answers.
        scanner.setFileChooser([&](const QString &, const QStringList &nameFilters, std::function<void(std::optional<QString>)> done) {
            filters = nameFilters;
            answer = std::move(done);
        });
        QSignalSpy finished(&scanner, &QrScanner::finished);
        QSignalSpy problems(&scanner, &QrScanner::problemReported);

        scanner.pickImageFile(QStringLiteral("Scan QR"), QStringLiteral("Bilder"), QStringLiteral("Alle Dateien"));
        QVERIFY(scanner.picking());
        // The caller's labels are used as given, with the patterns added in brackets. The German
        // words show that the labels are not fixed in the scanner.
        QCOMPARE(filters, (QStringList{QStringLiteral("Bilder (*.png *.jpg *.jpeg)"), QStringLiteral("Alle Dateien (*)")}));
        answer(std::nullopt); // cancelled: nothing at all
        QVERIFY(!scanner.picking());
        QCOMPARE(finished.size() + problems.size(), 0);

        scanner.pickImageFile(QStringLiteral("Scan QR"), QStringLiteral("Images"), QStringLiteral("All files"));
        // A chosen path goes on to a normal file scan, which is why the result comes through the
        // same finished signal.
        answer(path);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("picked"));
    }

    // --- the command-line tool -----------------------------------------------------------------

    void cliPngRoundTrip()
    {
        const QString text = longVlessLink();
        const QString png = QDir(m_dir).filePath(QStringLiteral("share.png"));
        const CliRun made = runHeadlessCli({QStringLiteral("qr"), QStringLiteral("encode"), text, QStringLiteral("--png"), png});
        QCOMPARE(made.code, 0);
        const QList<OJson> info = jsonLines(made.out);
        QCOMPARE(info.size(), 1);
        QCOMPARE(fromStd(info.first()["file"].get<std::string>()), png);
        // The file has the same size as the picture qr::encode() makes, so the tool writes it
        // without scaling.
        QCOMPARE(QImage(png).size(), QSize(qr::kImageSide, qr::kImageSide));

        const QString empty = save(blank(), QStringLiteral("blank.png"));
        // Two files in one call give two lines in the order of the arguments, and the blank one
        // neither fails the call nor writes to standard error.
        const CliRun read = runHeadlessCli({QStringLiteral("qr"), QStringLiteral("decode"), png, empty});
        QCOMPARE(read.code, 0);
        QVERIFY(read.err.isEmpty());
        const QList<OJson> lines = jsonLines(read.out);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(fromStd(lines[0]["file"].get<std::string>()), png);
        QCOMPARE(textsOf(lines[0]), QStringList{text});
        QCOMPARE(fromStd(lines[1]["file"].get<std::string>()), empty);
        QVERIFY(lines[1]["texts"].is_array() && lines[1]["texts"].empty());
    }

    // An unreadable file is reported on its own line of standard error; the others are read.
    void cliDecodeGoesOnAfterAnUnreadableFile()
    {
        const QString good = save(stacked({qr::encode(QStringLiteral("good"))}), QStringLiteral("good.png"));
        const QString missing = QDir(m_dir).filePath(QStringLiteral("missing.png"));
        // The unreadable file comes first on purpose: the good one is reached only if the tool
        // goes on after the failure. The exit code still tells that something went wrong.
        const CliRun r = runHeadlessCli({QStringLiteral("qr"), QStringLiteral("decode"), missing, good});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(r.err.contains("missing.png"));
        const QList<OJson> lines = jsonLines(r.out);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(textsOf(lines[0]), QStringList{QStringLiteral("good")});
    }

    void cliTextBlocksRoundTrip_data()
    {
        QTest::addColumn<bool>("invert");
        QTest::newRow("dark on light") << false;
        QTest::newRow("inverted for dark terminals") << true;
    }

    void cliTextBlocksRoundTrip()
    {
        QFETCH(bool, invert);
        const QString text = QStringLiteral("vmess://eyJhZGQiOiIxOTguNTEuMTAwLjMiLCJwb3J0Ijo0NDN9");
        QStringList args{QStringLiteral("qr"), QStringLiteral("encode")};
        if (invert)
            args << QStringLiteral("--invert");
        const CliRun r = runHeadlessCli(args << text);
        QCOMPARE(r.code, 0);
        QImage picture = blocksToImage(QString::fromUtf8(r.out));
        QVERIFY(!picture.isNull());
        // Inverted output draws ink where the code is light. blocksToImage() always paints ink
        // black, so the picture is turned back before it is decoded.
        if (invert)
            picture.invertPixels();
        QCOMPARE(qr::decode(picture), QStringList{text});
    }

    void cliEncodeRefuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // Two kinds of refusal have their own exit codes: 1 for a well-formed command whose text
        // cannot become a code, and 2 for a command line that lacks a part.
        QTest::newRow("too long") << QStringList{"qr", "encode", QString(qr::kMaxBytes + 1, u'a')} << 1;
        QTest::newRow("empty") << QStringList{"qr", "encode", ""} << 1;
        QTest::newRow("no verb") << QStringList{"qr"} << 2;
        QTest::newRow("--png without a file") << QStringList{"qr", "encode", "x", "--png"} << 2;
        QTest::newRow("decode without files") << QStringList{"qr", "decode"} << 2;
    }

    void cliEncodeRefuses()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const CliRun r = runHeadlessCli(args);
        QCOMPARE(r.code, code);
        // A refusal leaves standard output empty, so a script reading it gets no half result, and
        // explains itself in a single line of standard error.
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.count('\n'), 1);
    }
};

// The macro supplies main() with the application object that windows and screens need. The moc
// include after it is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestQrCode)
#include "tst_QrCode.moc"
