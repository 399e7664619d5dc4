#include "QrScanner.h"

#include "qr/QrDecode.h"

#include <QCameraDevice>
#include <QFileDialog>
#include <QGuiApplication>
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

// The frame's luminance as a picture of its own (the frame's buffer is not kept while it is
// read): straight from the bytes where the format keeps it in one plane, the Y plane of planar
// YUV, every other byte of packed YUV. Other formats go through QImage.
QImage frameLuminance(const QVideoFrame &source)
{
    QVideoFrame frame = source;
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return {};
    const int w = frame.width(), h = frame.height();
    const uchar *bits = frame.bits(0);
    const int stride = frame.bytesPerLine(0);
    auto plane = [&](int offset, int pixelStride) {
        QImage gray(w, h, QImage::Format_Grayscale8);
        if (!bits || gray.isNull())
            return QImage();
        for (int y = 0; y < h; ++y) {
            const uchar *from = bits + std::ptrdiff_t(y) * stride + offset;
            uchar *to = gray.scanLine(y);
            for (int x = 0; x < w; ++x)
                to[x] = from[std::ptrdiff_t(x) * pixelStride];
        }
        return gray;
    };
    QImage gray;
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
        gray = plane(0, 1);
        break;
    case QVideoFrameFormat::Format_Y16:
    case QVideoFrameFormat::Format_P010:
    case QVideoFrameFormat::Format_P016:
        gray = plane(1, 2); // the high byte (little endian)
        break;
    case QVideoFrameFormat::Format_YUYV:
        gray = plane(0, 2);
        break;
    case QVideoFrameFormat::Format_UYVY:
        gray = plane(1, 2);
        break;
    case QVideoFrameFormat::Format_AYUV:
    case QVideoFrameFormat::Format_AYUV_Premultiplied:
        gray = plane(1, 4);
        break;
    default: {
        const QImage::Format format = QVideoFrameFormat::imageFormatFromPixelFormat(frame.pixelFormat());
        if (format != QImage::Format_Invalid && bits)
            gray = QImage(bits, w, h, stride, format).convertToFormat(QImage::Format_Grayscale8);
        else
            read = false;
    }
    }
    frame.unmap();
    if (!read) // compressed or GPU frames: let Qt Multimedia convert them
        gray = source.toImage().convertToFormat(QImage::Format_Grayscale8);
    return gray;
}

} // namespace

QrScanner::QrScanner(QObject *parent)
    : QObject(parent)
    , m_grabScreens(grabEveryScreen)
    , m_chooseFile(chooseImageFile)
{
    m_cameraCheck.setInterval(kCameraCheckMs);
    connect(&m_reader, &qr::DecodeWorker::finished, this, &QrScanner::onRead);
    connect(&m_reader, &qr::DecodeWorker::unreadable, this, [this](quint64 request) {
        if (request != m_request)
            return;
        setRequestSource(Source::None);
        setProblem(ImageUnreadable);
        Q_EMIT problemReported(m_problem);
    });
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
    // A few frames a second find a code held up to the camera as quickly as every frame would;
    // frames that come while a picture is read are dropped.
    if (m_done || m_requestSource != Source::None)
        return;
    if (m_sinceFrame.isValid() && m_sinceFrame.elapsed() < kFrameIntervalMs)
        return;
    m_sinceFrame.start();
    const QImage gray = frameLuminance(frame);
    if (!gray.isNull())
        startReading(Source::Frame, {gray});
}

void QrScanner::startReading(Source source, QList<QImage> images)
{
    m_request = m_reader.read(std::move(images), source != Source::Frame);
    setRequestSource(source);
}

void QrScanner::setRequestSource(Source source)
{
    const bool was = reading();
    m_requestSource = source;
    if (reading() != was)
        Q_EMIT readingChanged();
}

void QrScanner::onRead(quint64 request, const QStringList &texts)
{
    if (request != m_request)
        return; // replaced, or from before a reset
    const Source source = m_requestSource;
    setRequestSource(Source::None);
    if (offer(texts) || source == Source::Frame)
        return;
    setProblem(NothingFound);
    Q_EMIT problemReported(m_problem);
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
    QList<QImage> screens = m_grabScreens ? m_grabScreens() : QList<QImage>();
    if (screens.isEmpty()) {
        setProblem(ScreenUnavailable);
        Q_EMIT problemReported(m_problem);
        return;
    }
    startReading(Source::Screens, std::move(screens));
}

void QrScanner::scanFile(const QUrl &file)
{
    if (m_done)
        return;
    // A path given as text arrives as a URL without a scheme.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.scheme().isEmpty() ? file.path() : QString();
    if (path.isEmpty()) {
        setProblem(ImageUnreadable);
        Q_EMIT problemReported(m_problem);
        return;
    }
    // Loaded on the reader's thread as well: a large picture takes a while to unpack.
    m_request = m_reader.readFile(path);
    setRequestSource(Source::File);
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
    m_request = 0; // whatever is read now is for an earlier opening
    setRequestSource(Source::None);
    setProblem(NoProblem);
    if (m_done) {
        m_done = false;
        Q_EMIT doneChanged();
    }
}

} // namespace zelvo
