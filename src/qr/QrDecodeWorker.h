#pragma once

// Reading QR codes away from the UI thread, one reading at a time and within a time budget.

#include "qr/QrDecode.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

namespace zelvo::qr {

// Reads pictures on a thread of its own, so that a slow picture never holds the window's frames.
// `read` queues a request and returns its number; `finished` (or `unreadable`) comes once for the
// newest request: with the texts of the first picture that holds one not blank once trimmed (else
// nothing), or with nothing when the request took longer than its budget (each picture's budget,
// plus a second of grace). A request made while an earlier one waits replaces it, and one that overran is
// forgotten: its texts are dropped when they come. Only one picture is read at any time, so
// requests never pile up behind a slow one; destroying the worker never waits for a reading.
class DecodeWorker : public QObject
{
    Q_OBJECT
public:
    explicit DecodeWorker(int budgetMs = kDecodeBudgetMs, QObject *parent = nullptr);
    ~DecodeWorker() override;

    // `enlarge`: also the enlarged passes (image files and screens); camera frames come often and
    // are read at their own size only.
    quint64 read(QList<QImage> images, bool enlarge = true);
    // Loads a local image file on the worker's thread too (a large picture takes a while) and reads
    // it; a file that cannot be loaded as a picture gives `unreadable` instead of `finished`.
    quint64 readFile(const QString &path);
    // A request whose `finished` has not come yet.
    bool busy() const { return !m_answered; }
    int budgetMs() const { return m_budgetMs; }

Q_SIGNALS:
    void finished(quint64 request, const QStringList &texts);
    void unreadable(quint64 request);
    void busyChanged();

private:
    struct Shared;
    quint64 submit(QList<QImage> images, const QString &path, bool enlarge);
    void deliver(quint64 request, const QStringList &texts, bool unreadable);

    int m_budgetMs;
    std::shared_ptr<Shared> m_shared;
    QTimer m_overrun;
    quint64 m_latest = 0;
    bool m_answered = true;
};

} // namespace zelvo::qr
