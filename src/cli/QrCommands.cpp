// QR codes from the command line, with the same encoding and decoding as the app's share sheet
// and scanner: a machine without a screen can still hand a config to a phone or read one.

#include "cli/CliRegistry.h"
#include "qr/QrCode.h"
#include "qr/QrDecode.h"
#include "qr/QrDecodeWorker.h"

#include <QCoro/QCoroSignal>
#include <QImageReader>
#include <QSaveFile>
#include <cstdio>

namespace zelvo::cli {

namespace {

const QString kUsageLine = QStringLiteral(
    "usage: qr encode [--invert] TEXT [--png FILE] | qr decode FILE... (TEXT - reads standard input)");

// The code as text, two module rows to a line with the half blocks "▀", "▄" and "█". Dark modules
// are drawn as the terminal's ink and light ones as blanks, with a quiet zone of four blank
// modules: on the usual dark-on-light terminal (and on paper) this is the ordinary black-on-white
// code every reader expects. On a light-on-dark terminal it would show inverted, which many
// readers refuse; --invert draws the light modules and the quiet zone as ink instead, so such a
// terminal shows dark modules on a light field again.
QByteArray halfBlocks(const qr::Matrix &m, bool invert)
{
    constexpr int quiet = 4;
    const int side = m.size + 2 * quiet;
    auto ink = [&](int x, int y) {
        const int mx = x - quiet, my = y - quiet;
        const bool dark = mx >= 0 && my >= 0 && mx < m.size && my < m.size && m.dark(mx, my);
        return dark != invert;
    };
    QString out;
    for (int y = 0; y < side; y += 2) {
        for (int x = 0; x < side; ++x) {
            const bool top = ink(x, y);
            const bool bottom = y + 1 < side ? ink(x, y + 1) : invert; // the row below the last is the field
            out += top && bottom ? u'█' : top ? u'▀' : bottom ? u'▄' : u' ';
        }
        out += u'\n';
    }
    return out.toUtf8();
}

QCoro::Task<int> encodeCommand(QStringList args)
{
    bool invert = false;
    QString png;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--invert") {
            invert = true;
        } else if (args[i] == u"--png") {
            if (i + 1 >= args.size()) {
                printError(kUsageLine);
                co_return kUsage;
            }
            png = args[++i];
        } else {
            rest.append(args[i]);
        }
    }
    if (rest.size() != 1 || (invert && !png.isEmpty())) {
        printError(kUsageLine);
        co_return kUsage;
    }
    QString text = rest.first();
    if (text == u"-") {
        text = readStdin();
        // The line end that `echo` and most editors add is not part of the text.
        while (text.endsWith(u'\n') || text.endsWith(u'\r'))
            text.chop(1);
    }
    if (text.isEmpty()) {
        printError(QStringLiteral("nothing to encode: the text is empty"));
        co_return kFailed;
    }
    const qr::Matrix matrix = qr::encodeMatrix(text);
    if (matrix.isEmpty()) {
        printError(QStringLiteral("the text is too long for a QR code (%1 bytes, at most %2)")
                       .arg(text.toUtf8().size())
                       .arg(qr::kMaxBytes));
        co_return kFailed;
    }
    if (png.isEmpty()) {
        const QByteArray blocks = halfBlocks(matrix, invert);
        std::fwrite(blocks.constData(), 1, std::size_t(blocks.size()), stdout);
        std::fflush(stdout);
        co_return kOk;
    }
    // The share sheet's picture: kImageSide pixels square with its quiet zone.
    const QImage image = qr::render(matrix, qr::kImageSide, qr::kQuietZone);
    QSaveFile file(png);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        printError(QStringLiteral("cannot write %1: %2").arg(png, file.errorString()));
        co_return kFailed;
    }
    OJson out = OJson::object();
    out["file"] = toStd(png);
    out["version"] = (matrix.size - 17) / 4;
    out["modules"] = matrix.size;
    out["pixels"] = qr::kImageSide;
    printJson(out);
    co_return kOk;
}

QCoro::Task<int> decodeCommand(QStringList files)
{
    if (files.isEmpty()) {
        printError(kUsageLine);
        co_return kUsage;
    }
    int rc = kOk;
    // The app's reading, within its time budget: a picture that takes longer is one without a code.
    qr::DecodeWorker decoder;
    for (const QString &path : files) {
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull()) {
            printError(QStringLiteral("cannot read the image %1: %2").arg(path, reader.errorString()));
            rc = kFailed;
            continue;
        }
        const quint64 request = decoder.read({image});
        QStringList found;
        for (;;) {
            const auto [answered, answer] = co_await qCoro(&decoder, &qr::DecodeWorker::finished);
            if (answered == request) {
                found = answer;
                break;
            }
        }
        OJson texts = OJson::array();
        for (const QString &t : found)
            texts.push_back(toStd(t));
        OJson out = OJson::object();
        out["file"] = toStd(path);
        out["texts"] = std::move(texts);
        printJson(out);
    }
    co_return rc;
}

QCoro::Task<int> qrCommand(QStringList args)
{
    const QString verb = args.value(0);
    if (!args.isEmpty())
        args.removeFirst();
    if (verb == u"encode")
        co_return co_await encodeCommand(std::move(args));
    if (verb == u"decode")
        co_return co_await decodeCommand(std::move(args));
    printError(kUsageLine);
    co_return kUsage;
}

} // namespace

void registerQrCommands(Registry &registry)
{
    registry.add({QStringLiteral("qr"),
                  QStringLiteral("qr encode [--invert] TEXT [--png FILE]  the QR code of TEXT as text blocks "
                                 "(--invert: for light text on a dark terminal), or as a PNG file (TEXT -: stdin)\n"
                                 "  qr decode FILE...   the texts of the QR codes in each image, one line per file"),
                  qrCommand});
}

} // namespace zelvo::cli
