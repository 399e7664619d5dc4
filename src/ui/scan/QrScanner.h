#pragma once

// The scanner's reading of camera frames, the screens and image files. It lives in the QML module
// Zelvonet.Scan, a plugin loaded when the scanner is first opened, so that the camera and media
// libraries it needs are not loaded with the app.

#include <QCameraDevice>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

#include "qr/QrDecodeWorker.h"

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// The scanner's reading: it takes QR codes from camera frames (through `videoSink`, a few
// frames a second), from every screen (`scanScreens`) or from an image file (`scanFile`) and
// emits `finished` once, with the first code text that is not blank once trimmed. Later
// detections are ignored until `reset`. A screen or file source that finds no such text sets
// `problem` and emits `problemReported`; the scanner stays ready for another try. Pictures are
// read on a thread of their own within a time budget (`reading` while a screen or a file is), so
// a crowded picture never freezes the window: one that takes too long is a picture without a code.
class QrScanner : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasCamera READ hasCamera NOTIFY hasCameraChanged)
    Q_PROPERTY(QList<QCameraDevice> cameras READ cameras NOTIFY hasCameraChanged)
    Q_PROPERTY(bool watching READ watching WRITE setWatching NOTIFY watchingChanged)
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool done READ done NOTIFY doneChanged)
    Q_PROPERTY(Problem problem READ problem NOTIFY problemChanged)
    Q_PROPERTY(bool picking READ picking NOTIFY pickingChanged)
    Q_PROPERTY(bool reading READ reading NOTIFY readingChanged)
public:
    enum Problem {
        NoProblem,
        NothingFound,      // the screens or the image hold no code with text
        ImageUnreadable,   // the file is missing, not an image, or too large
        ScreenUnavailable, // the platform gave no picture of any screen
    };
    Q_ENUM(Problem)

    // The pictures of the screens; the default grabs every QScreen once.
    using ScreenGrabber = std::function<QList<QImage>()>;
    // Asks the user for an image file, with a title and the dialog's name filters ("Images
    // (*.png *.jpg *.jpeg)"), and calls back once with its path, or nothing when cancelled; the
    // default is the platform's file dialog.
    using FileChooser = std::function<void(const QString &title, const QStringList &nameFilters,
                                           std::function<void(std::optional<QString>)> done)>;

    explicit QrScanner(QObject *parent = nullptr);
    ~QrScanner() override;

    // The cameras, read when first asked for and, while `watching` (the scanner is on screen),
    // read again every kCameraCheckMs, so that a camera plugged in or out shows. The list is
    // read without a device watcher: one would also start the audio service's client, which a
    // scanner has no use for (and which complains where there is no audio service).
    bool hasCamera() const { return !cameras().isEmpty(); }
    QList<QCameraDevice> cameras() const;
    bool watching() const { return m_cameraCheck.isActive(); }
    void setWatching(bool watching);
    QVideoSink *videoSink() const { return m_sink; }
    void setVideoSink(QVideoSink *sink);
    bool done() const { return m_done; }
    Problem problem() const { return m_problem; }

    bool picking() const { return m_picking; }
    // A screen or an image file is being read.
    bool reading() const { return m_requestSource == Source::Screens || m_requestSource == Source::File; }

    void setScreenGrabber(ScreenGrabber grabber) { m_grabScreens = std::move(grabber); }
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    // Reads every screen once. A new screen or file reading replaces one under way.
    Q_INVOKABLE void scanScreens();
    // Reads a local image file (PNG, JPEG and the other formats Qt reads); `file` is a file URL
    // or a path. Other URLs are refused: the scanner never fetches anything.
    Q_INVOKABLE void scanFile(const QUrl &file);
    // Lets the user choose an image file (PNG, JPEG) and reads it; a cancelled dialog does
    // nothing. Ignored while a dialog is open. The caller gives the texts in the app's language:
    // the title and the names of the two filters, images and all files.
    Q_INVOKABLE void pickImageFile(const QString &title, const QString &imagesName, const QString &allFilesName);
    // Ready for a new result: clears `done` and `problem`, and forgets a reading under way.
    Q_INVOKABLE void reset();

    // The least time between two camera frames that are read; frames in between are dropped.
    static constexpr int kFrameIntervalMs = 300;
    static constexpr int kCameraCheckMs = 2000;

Q_SIGNALS:
    void finished(const QString &text);
    void problemReported(zelvo::QrScanner::Problem problem);
    void hasCameraChanged();
    void watchingChanged();
    void videoSinkChanged();
    void doneChanged();
    void problemChanged();
    void pickingChanged();
    void readingChanged();

private:
    enum class Source { None, Frame, Screens, File };
    void onFrame(const QVideoFrame &frame);
    void startReading(Source source, QList<QImage> images);
    void onRead(quint64 request, const QStringList &texts);
    void setRequestSource(Source source);
    // Takes the first text of a detection; true when it was the result.
    bool offer(const QStringList &texts);
    void setProblem(Problem problem);
    void readCameras();

    QPointer<QVideoSink> m_sink;
    QMetaObject::Connection m_frameConnection;
    QElapsedTimer m_sinceFrame;
    mutable std::optional<QList<QCameraDevice>> m_cameras; // read when first asked for
    QTimer m_cameraCheck;
    ScreenGrabber m_grabScreens;
    FileChooser m_chooseFile;
    bool m_picking = false;
    bool m_done = false;
    Problem m_problem = NoProblem;
    qr::DecodeWorker m_reader;
    quint64 m_request = 0;                 // the reading whose result counts
    Source m_requestSource = Source::None; // what it reads; None when no reading is under way
};

} // namespace zelvo
