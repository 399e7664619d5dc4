// Renders the logo (assets/brand/zelvo_logo.svg) into the raster icons the platforms want: one PNG
// per size for the window and tray icons, and a Windows .ico holding all of them (PNG entries) for
// the executable. Run by scripts/brand-icons; its output is kept in assets/brand.
// usage: zelvonet-brand-icons SVG OUTDIR

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QtEndian>

#include <cstdio>

namespace {

constexpr int kSizes[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};

void putLe16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putLe32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// An icon directory (reserved, type 1, count), one 16-byte entry per image, then the PNG data.
QByteArray icoOf(const QList<QPair<int, QByteArray>> &pngs)
{
    QByteArray out;
    putLe16(out, 0);
    putLe16(out, 1);
    putLe16(out, quint16(pngs.size()));
    quint32 offset = quint32(6 + 16 * pngs.size());
    for (const auto &[size, png] : pngs) {
        out.append(char(size >= 256 ? 0 : size)); // 0 means 256
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(0)); // no palette
        out.append(char(0));
        putLe16(out, 1);  // colour planes
        putLe16(out, 32); // bits per pixel
        putLe32(out, quint32(png.size()));
        putLe32(out, offset);
        offset += quint32(png.size());
    }
    for (const auto &entry : pngs)
        out.append(entry.second);
    return out;
}

bool save(const QString &path, const QByteArray &data)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zelvonet-brand-icons SVG OUTDIR\n");
        return 2;
    }
    const QDir outDir(args[2]);
    QList<QPair<int, QByteArray>> pngs;
    for (const int size : kSizes) {
        QImageReader reader(args[1]);
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) {
            std::fprintf(stderr, "cannot render %s: %s\n", qPrintable(args[1]), qPrintable(reader.errorString()));
            return 1;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        if (!save(outDir.filePath(QStringLiteral("zelvo_icon_%1.png").arg(size)), png))
            return 1;
        pngs.append({size, png});
    }
    if (!save(outDir.filePath(QStringLiteral("zelvonet.ico")), icoOf(pngs)))
        return 1;
    std::printf("wrote %lld icons and zelvonet.ico to %s\n", qint64(pngs.size()), qPrintable(outDir.path()));
    return 0;
}
