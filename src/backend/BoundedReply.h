#pragma once

// Reads one network reply within bounds of time and size, and tells a complete answer from one
// that was cut off. Shared by every HTTP client of the app that fetches text from outside.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>

class QNetworkReply;

namespace zelvo {

struct ReplyBounds {
    std::chrono::milliseconds connectTimeout{20000}; // until the request is on the wire
    std::chrono::milliseconds receiveTimeout{30000}; // longest silence after that
    // The whole transfer: ends at this deadline whatever the server does (one byte a second
    // included). overall is only the figure named in the error.
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    std::chrono::milliseconds overall{0};
    qint64 maxBodyBytes = -1; // checked on every chunk as it arrives; negative: none
    qint64 maxHeaderBytes = 64 * 1024;
};

enum class ReplyFailure {
    none,            // a complete response arrived (whatever its status)
    connection,      // refused, reset, host not found, network down
    connectTimeout,  // not on the wire within the connect time-out
    receiveTimeout,  // silent longer than the receive time-out
    deadline,        // not complete by the overall deadline
    tls,             // handshake or certificate failure
    cancelled,
    cutOff,          // the body ended early (closed, shorter than its length, failed decompression)
    bodyTooLarge,
    headersTooLarge,
    other,
};

struct ReplyResult {
    ReplyFailure failure = ReplyFailure::none;
    QString error; // empty exactly when failure is none
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // as Qt gives them (a repeated name joined by ", ")

    bool complete() const { return failure == ReplyFailure::none; }
};

// Awaits the reply, then deletes it (later). The body is read as it arrives, so memory stays
// near maxBodyBytes whatever the server sends. A gzip or deflate body is decoded here, so the
// request must have asked for it itself (kAcceptEncoding), which turns Qt's own decoding off.
inline constexpr char kAcceptEncoding[] = "gzip, deflate";
QCoro::Task<ReplyResult> readBounded(QNetworkReply *reply, ReplyBounds bounds);

} // namespace zelvo
