#include "QrScanner.h"

#include "qr/QrDecode.h"

#include <QCameraDevice>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageReader>
#include <QMediaDevices>
#include <QScreen>
#include <QVideoFrame>

namespace zelvo {

namespace {

void chooseImageFile(const QString &title, const QStringList &nameFilters, std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new QFileDialog(nullptr, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(nameFilters);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        done(result == QDialog::Accepted && !files.isEmpty() ? std::optional<QString>(files.first()) : std::nullopt);
    });
    dialog->open();
}

QList<QImage> grabEveryScreen()
{
    QList<QImage> images;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        const QImage image = screen->grabWindow(0).toImage();
        if (!image.isNull())
            images.append(image);
    }
    return images;
}

// Luminance straight from the frame's bytes where the format keeps it in one plane: the Y plane
// of planar YUV, every other byte of packed YUV. Other formats go through QImage.
QStringList readFrame(const QVideoFrame &source)
{
    QVideoFrame frame = source;
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return {};
    const int w = frame.width(), h = frame.height();
    const uchar *bits = frame.bits(0);
    const int stride = frame.bytesPerLine(0);
    QStringList texts;
    bool read = true;
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_Y8:
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_IMC1:
    case QVideoFrameFormat::Format_IMC2:
    case QVideoFrameFormat::Format_IMC3:
    case QVideoFrameFormat::Format_IMC4:
        texts = qr::decodeLuminance(bits, w, h, stride, 1);
        break;
    case QVideoFrameFormat::Format_Y16:
    case QVideoFrameFormat::Format_P010:
    case QVideoFrameFormat::Format_P016:
        texts = qr::decodeLuminance(bits ? bits + 1 : nullptr, w, h, stride, 2); // the high byte (little endian)
        break;
    case QVideoFrameFormat::Format_YUYV:
        texts = qr::decodeLuminance(bits, w, h, stride, 2);
        break;
    case QVideoFrameFormat::Format_UYVY:
        texts = qr::decodeLuminance(bits ? bits + 1 : nullptr, w, h, stride, 2);
        break;
    case QVideoFrameFormat::Format_AYUV:
    case QVideoFrameFormat::Format_AYUV_Premultiplied:
        texts = qr::decodeLuminance(bits ? bits + 1 : nullptr, w, h, stride, 4);
        break;
    default: {
        const QImage::Format format = QVideoFrameFormat::imageFormatFromPixelFormat(frame.pixelFormat());
        if (format != QImage::Format_Invalid && bits) {
            const QImage gray = QImage(bits, w, h, stride, format).convertToFormat(QImage::Format_Grayscale8);
            texts = qr::decodeLuminance(gray.constBits(), gray.width(), gray.height(), int(gray.bytesPerLine()));
        } else {
            read = false;
        }
    }
    }
    frame.unmap();
    if (!read) { // compressed or GPU frames: let Qt Multimedia convert them
        const QImage gray = source.toImage().convertToFormat(QImage::Format_Grayscale8);
        if (!gray.isNull())
            texts = qr::decodeLuminance(gray.constBits(), gray.width(), gray.height(), int(gray.bytesPerLine()));
    }
    return texts;
}

} // namespace

QrScanner::QrScanner(QObject *parent)
    : QObject(parent)
    , m_grabScreens(grabEveryScreen)
    , m_chooseFile(chooseImageFile)
{
    m_cameraCheck.setInterval(kCameraCheckMs);
    connect(&m_cameraCheck, &QTimer::timeout, this, [this] { readCameras(); });
}

QrScanner::~QrScanner() = default;

QList<QCameraDevice> QrScanner::cameras() const
{
    // The media backend starts on the first question, not with every scanner.
    if (!m_cameras)
        m_cameras = QMediaDevices::videoInputs();
    return *m_cameras;
}

void QrScanner::readCameras()
{
    QList<QCameraDevice> now = QMediaDevices::videoInputs();
    if (m_cameras == now)
        return;
    // Nobody has seen a list before the first one: nothing changed for them.
    const bool known = m_cameras.has_value();
    m_cameras = std::move(now);
    if (known)
        Q_EMIT hasCameraChanged();
}

void QrScanner::setWatching(bool watching)
{
    if (watching == m_cameraCheck.isActive())
        return;
    if (watching) {
        readCameras(); // a camera plugged in while the scanner was away shows at once
        m_cameraCheck.start();
    } else {
        m_cameraCheck.stop();
    }
    Q_EMIT watchingChanged();
}

void QrScanner::setVideoSink(QVideoSink *sink)
{
    if (sink == m_sink)
        return;
    disconnect(m_frameConnection);
    m_sink = sink;
    if (sink)
        m_frameConnection = connect(sink, &QVideoSink::videoFrameChanged, this, &QrScanner::onFrame);
    Q_EMIT videoSinkChanged();
}

void QrScanner::onFrame(const QVideoFrame &frame)
{
    if (m_done)
        return;
    // Reading a frame takes tens of milliseconds on the UI thread: a few frames a second find a
    // code held up to the camera as quickly as every frame would, without stalling the preview.
    if (m_sinceFrame.isValid() && m_sinceFrame.elapsed() < kFrameIntervalMs)
        return;
    m_sinceFrame.start();
    offer(readFrame(frame));
}

bool QrScanner::offer(const QStringList &texts)
{
    if (m_done)
        return false;
    const QString text = qr::firstText(texts);
    if (text.isEmpty())
        return false;
    m_done = true;
    setProblem(NoProblem);
    Q_EMIT doneChanged();
    Q_EMIT finished(text);
    return true;
}

void QrScanner::setProblem(Problem problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    Q_EMIT problemChanged();
}

void QrScanner::scanScreens()
{
    if (m_done)
        return;
    const QList<QImage> screens = m_grabScreens ? m_grabScreens() : QList<QImage>();
    for (const QImage &image : screens) {
        if (offer(qr::decode(image)))
            return;
    }
    setProblem(screens.isEmpty() ? ScreenUnavailable : NothingFound);
    Q_EMIT problemReported(m_problem);
}

void QrScanner::scanFile(const QUrl &file)
{
    if (m_done)
        return;
    // A path given as text arrives as a URL without a scheme.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.scheme().isEmpty() ? file.path() : QString();
    QImage image;
    if (!path.isEmpty()) {
        QImageReader reader(path); // keeps Qt's allocation limit: an oversized picture is refused
        reader.setAutoTransform(true);
        image = reader.read();
    }
    if (image.isNull()) {
        setProblem(ImageUnreadable);
        Q_EMIT problemReported(m_problem);
        return;
    }
    if (offer(qr::decode(image)))
        return;
    setProblem(NothingFound);
    Q_EMIT problemReported(m_problem);
}

void QrScanner::pickImageFile(const QString &title, const QString &imagesName, const QString &allFilesName)
{
    if (m_picking || m_done || !m_chooseFile)
        return;
    m_picking = true;
    Q_EMIT pickingChanged();
    QPointer<QrScanner> self(this);
    const QStringList filters{imagesName + QStringLiteral(" (*.png *.jpg *.jpeg)"), allFilesName + QStringLiteral(" (*)")};
    m_chooseFile(title, filters, [self](std::optional<QString> path) {
        if (!self)
            return;
        self->m_picking = false;
        Q_EMIT self->pickingChanged();
        if (path)
            self->scanFile(QUrl::fromLocalFile(*path));
    });
}

void QrScanner::reset()
{
    m_sinceFrame.invalidate();
    setProblem(NoProblem);
    if (m_done) {
        m_done = false;
        Q_EMIT doneChanged();
    }
}

} // namespace zelvo
