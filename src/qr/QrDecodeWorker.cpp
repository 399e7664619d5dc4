#include "qr/QrDecodeWorker.h"

#include <QImageReader>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace zelvo::qr {

namespace {

constexpr int kGraceMs = 1000;

struct Job
{
    quint64 request = 0;
    QList<QImage> images;
    QString path; // a file to load instead of `images`
    bool enlarge = true;
};

// The texts read, or nothing at all when the job's file cannot be loaded as a picture.
std::optional<QStringList> readJob(Job job, int budgetMs)
{
    if (!job.path.isEmpty()) {
        QImageReader reader(job.path); // keeps Qt's allocation limit: an oversized picture is refused
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        job.images = {image};
    }
    QStringList texts;
    for (const QImage &image : job.images) {
        const QDeadlineTimer deadline(budgetMs);
        if (job.enlarge) {
            texts = decode(image, deadline);
        } else {
            const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
            texts = decodeLuminance(gray.constBits(), gray.width(), gray.height(), int(gray.bytesPerLine()));
        }
        if (!firstText(texts).isEmpty())
            return texts;
    }
    return texts;
}

} // namespace

// What the worker's thread and its owner share; the thread keeps it alive after the owner is gone.
struct DecodeWorker::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Job> pending;
    DecodeWorker *receiver = nullptr; // cleared when the owner goes
    bool stop = false;
    bool reading = false;
    std::thread thread;
};

DecodeWorker::DecodeWorker(int budgetMs, QObject *parent)
    : QObject(parent)
    , m_budgetMs(budgetMs)
    , m_shared(std::make_shared<Shared>())
{
    m_overrun.setSingleShot(true);
    connect(&m_overrun, &QTimer::timeout, this, [this] { deliver(m_latest, {}, false); });
    m_shared->thread = std::thread([shared = m_shared, budgetMs] {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->stop || shared->pending; });
            if (shared->stop)
                return;
            const Job job = std::move(*shared->pending);
            shared->pending.reset();
            shared->reading = true;
            lock.unlock();
            const std::optional<QStringList> texts = readJob(job, budgetMs);
            lock.lock();
            shared->reading = false;
            if (DecodeWorker *receiver = shared->receiver) {
                // Queued to the owner's thread; dropped by Qt if the owner is gone by then.
                QMetaObject::invokeMethod(
                    receiver,
                    [receiver, request = job.request, texts] { receiver->deliver(request, texts.value_or(QStringList()), !texts); },
                    Qt::QueuedConnection);
            }
        }
    });
    std::lock_guard lock(m_shared->mutex);
    m_shared->receiver = this;
}

DecodeWorker::~DecodeWorker()
{
    bool reading;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->receiver = nullptr;
        m_shared->stop = true;
        m_shared->pending.reset();
        reading = m_shared->reading;
    }
    m_shared->wake.notify_all();
    // An idle thread ends at once; one still inside a slow reading is left to end by itself.
    if (reading)
        m_shared->thread.detach();
    else
        m_shared->thread.join();
}

quint64 DecodeWorker::read(QList<QImage> images, bool enlarge)
{
    return submit(std::move(images), QString(), enlarge);
}

quint64 DecodeWorker::readFile(const QString &path)
{
    return submit({}, path, true);
}

quint64 DecodeWorker::submit(QList<QImage> images, const QString &path, bool enlarge)
{
    const quint64 request = ++m_latest;
    const bool wasBusy = busy();
    m_answered = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->pending = Job{request, std::move(images), path, enlarge};
        m_overrun.start(int(std::min<qint64>(qint64(m_budgetMs) * std::max<qsizetype>(1, m_shared->pending->images.size()) + kGraceMs,
                                             std::numeric_limits<int>::max())));
    }
    m_shared->wake.notify_all();
    if (!wasBusy)
        Q_EMIT busyChanged();
    return request;
}

void DecodeWorker::deliver(quint64 request, const QStringList &texts, bool unreadable)
{
    if (request != m_latest || m_answered)
        return; // replaced, or already answered as overrun
    m_answered = true;
    m_overrun.stop();
    if (unreadable)
        Q_EMIT this->unreadable(request);
    else
        Q_EMIT finished(request, texts);
    if (!busy()) // a slot may have made a new request
        Q_EMIT busyChanged();
}

} // namespace zelvo::qr
