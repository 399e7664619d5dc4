#include "backend/BoundedReply.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QCoro/QCoroNetworkReply>

#include <zlib.h>
#include <memory>

namespace zelvo {

namespace {

ReplyFailure classify(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return ReplyFailure::connection;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return ReplyFailure::connectTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return ReplyFailure::tls;
    case QNetworkReply::OperationCanceledError:
        return ReplyFailure::cancelled;
    default:
        return ReplyFailure::other;
    }
}

// Qt also sets an error for HTTP error statuses (404 gives ContentNotFoundError, 400
// ProtocolInvalidOperationError, 5xx the server errors); those are answers. What remains are
// failures of the transfer itself: the connection, a proxy, or the protocol (a damaged chunk, a
// failed decompression).
bool transferError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 1 && code < 200) || error == QNetworkReply::ProtocolUnknownError
           || error == QNetworkReply::ProtocolFailure;
}

// A gzip or zlib ("deflate") body decoded as it arrives. Qt's own decoding is not used: it
// takes a body cut short inside the compressed stream for a complete one.
class Inflater
{
public:
    Inflater()
    {
        m_stream.zalloc = Z_NULL;
        m_stream.zfree = Z_NULL;
        m_stream.opaque = Z_NULL;
        m_ok = inflateInit2(&m_stream, 15 + 32) == Z_OK; // gzip or zlib header, detected
    }
    ~Inflater() { inflateEnd(&m_stream); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Appends what the chunk decodes to; false when the data is damaged, goes on after the end of
    // its stream, or would make out longer than limit (negative: none).
    bool feed(const QByteArray &chunk, QByteArray &out, qint64 limit, bool *tooLarge)
    {
        if (!m_ok)
            return false;
        if (chunk.isEmpty())
            return true;
        if (m_ended)
            return m_ok = false;
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
        m_stream.avail_in = uInt(chunk.size());
        char buffer[16384];
        while (m_stream.avail_in > 0 && !m_ended) {
            m_stream.next_out = reinterpret_cast<Bytef *>(buffer);
            m_stream.avail_out = sizeof buffer;
            const int rc = inflate(&m_stream, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                return m_ok = false;
            const qsizetype produced = qsizetype(sizeof buffer - m_stream.avail_out);
            if (limit >= 0 && out.size() + produced > limit) {
                *tooLarge = true;
                return m_ok = false;
            }
            out.append(buffer, produced);
            if (rc == Z_STREAM_END)
                m_ended = true;
            else if (produced == 0 && m_stream.avail_in > 0)
                return m_ok = false; // no progress
        }
        return m_ok = m_stream.avail_in == 0;
    }
    // The whole stream arrived, trailer (and its check sum) included.
    bool complete() const { return m_ok && m_ended; }

private:
    z_stream m_stream{};
    bool m_ok = false;
    bool m_ended = false;
};

constexpr qint64 kReadBufferBytes = 256 * 1024;

// The reply's Content-Encoding, trimmed and in lower case; empty when there is none.
QByteArray contentEncoding(const QNetworkReply *reply)
{
    return reply->rawHeader("Content-Encoding").trimmed().toLower();
}

qint64 headerBytes(const QNetworkReply *reply)
{
    qint64 total = 0;
    for (const auto &[name, value] : reply->rawHeaderPairs())
        total += name.size() + value.size() + 4; // ": " and the line end
    return total;
}

} // namespace

QCoro::Task<ReplyResult> readBounded(QNetworkReply *raw, ReplyBounds bounds)
{
    QPointer<QNetworkReply> reply(raw);
    ReplyResult result;
    // Without a read buffer limit Qt's network thread reads as fast as the server sends and queues
    // everything for this thread: memory would grow far past the body limit before it is checked.
    // With one, it stops reading from the socket until this side has taken what is queued.
    raw->setReadBufferSize(kReadBufferBytes);

    // Every limit aborts the reply from the event loop, never from inside our own handlers:
    // abort() finishes the reply at once, which would resume this coroutine mid-handler.
    ReplyFailure failure = ReplyFailure::none;
    QString why;
    auto abortFor = [&failure, &why, reply](ReplyFailure kind, QString text) {
        if (failure != ReplyFailure::none)
            return;
        failure = kind;
        why = std::move(text);
        if (reply)
            QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    };

    QTimer idle;
    idle.setSingleShot(true);
    bool sent = false;
    QObject::connect(&idle, &QTimer::timeout, &idle, [&] {
        if (sent)
            abortFor(ReplyFailure::receiveTimeout, QStringLiteral("receive timeout"));
        else
            abortFor(ReplyFailure::connectTimeout, QStringLiteral("connection timeout"));
    });
    auto active = [&] {
        if (sent && failure == ReplyFailure::none)
            idle.start(bounds.receiveTimeout);
    };
    QObject::connect(raw, &QNetworkReply::requestSent, &idle, [&] {
        sent = true;
        active();
    });

    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, &overall, [&] {
        abortFor(ReplyFailure::deadline,
                 QStringLiteral("no complete response within %1 s").arg(double(bounds.overall.count()) / 1000.0));
    });

    QObject::connect(raw, &QNetworkReply::metaDataChanged, &idle, [&] {
        active();
        if (!reply || failure != ReplyFailure::none)
            return;
        if (bounds.maxHeaderBytes >= 0 && headerBytes(reply) > bounds.maxHeaderBytes) {
            abortFor(ReplyFailure::headersTooLarge,
                     QStringLiteral("response headers larger than %1 bytes").arg(bounds.maxHeaderBytes));
            return;
        }
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && bounds.maxBodyBytes >= 0 && length > bounds.maxBodyBytes) {
            abortFor(ReplyFailure::bodyTooLarge, QStringLiteral("response larger than %1 bytes").arg(bounds.maxBodyBytes));
            return;
        }
        // A body sent as it is gets its room at once rather than growing chunk by chunk; a
        // compressed one grows as it is inflated.
        const QByteArray encoding = contentEncoding(reply);
        if (known && length > 0 && bounds.maxBodyBytes >= 0 && (encoding.isEmpty() || encoding == "identity"))
            result.body.reserve(length);
    });
    // The body as it arrives: counted as sent (for Content-Length) and decoded when the server
    // compressed it; the limit applies to both.
    std::unique_ptr<Inflater> inflater;
    bool encodingKnown = false;
    qint64 received = 0;
    auto take = [&](const QByteArray &chunk) -> bool {
        if (!encodingKnown) {
            encodingKnown = true;
            const QByteArray encoding = contentEncoding(reply);
            if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
                inflater = std::make_unique<Inflater>();
            } else if (!encoding.isEmpty() && encoding != "identity") {
                why = QStringLiteral("response in an encoding that was not asked for: %1").arg(QString::fromLatin1(encoding));
                return false;
            }
        }
        received += chunk.size();
        const QString tooLarge = QStringLiteral("response larger than %1 bytes").arg(bounds.maxBodyBytes);
        if (bounds.maxBodyBytes >= 0 && received > bounds.maxBodyBytes) {
            failure = ReplyFailure::bodyTooLarge;
            why = tooLarge;
            return false;
        }
        if (!inflater) {
            result.body += chunk;
            return true;
        }
        bool over = false;
        if (inflater->feed(chunk, result.body, bounds.maxBodyBytes, &over))
            return true;
        failure = over ? ReplyFailure::bodyTooLarge : ReplyFailure::cutOff;
        why = over ? tooLarge : QStringLiteral("response cut off: its compressed body is damaged");
        return false;
    };
    QObject::connect(raw, &QNetworkReply::readyRead, &idle, [&] {
        active();
        if (!reply)
            return;
        const QByteArray chunk = reply->readAll();
        if (failure != ReplyFailure::none)
            return; // being aborted: what still arrives is dropped
        if (!take(chunk)) {
            const ReplyFailure kind = failure == ReplyFailure::none ? ReplyFailure::other : failure;
            const QString text = why;
            failure = ReplyFailure::none; // abortFor records them
            result.body.clear();
            abortFor(kind, text);
        }
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, &idle, active);

    idle.start(bounds.connectTimeout);
    if (!bounds.deadline.isForever()) {
        const qint64 left = std::max<qint64>(0, bounds.deadline.remainingTime());
        overall.start(std::chrono::milliseconds(left));
    }

    if (!raw->isFinished())
        co_await raw;
    idle.stop();
    overall.stop();

    if (!reply) {
        result.failure = ReplyFailure::cancelled;
        result.error = QStringLiteral("request cancelled");
        result.body.clear();
        co_return result;
    }
    if (failure == ReplyFailure::none && !take(reply->readAll()) && failure == ReplyFailure::none)
        failure = ReplyFailure::other; // what arrived after the last readyRead

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (failure != ReplyFailure::none) {
        result.failure = failure;
        result.error = why;
    } else if (!status.isValid()) {
        result.failure = classify(error);
        if (result.failure == ReplyFailure::none)
            result.failure = ReplyFailure::other;
        result.error = reply->errorString();
        if (result.error.isEmpty())
            result.error = QStringLiteral("network error");
    } else if (transferError(error) || (error != QNetworkReply::NoError && status.toInt() < 400)) {
        // Below 400 Qt sets no error for the status itself: any error is one of the transfer.
        result.failure = ReplyFailure::cutOff;
        result.error = QStringLiteral("response cut off: %1").arg(reply->errorString());
    } else {
        result.status = status.toInt();
        result.headers = reply->rawHeaderPairs();
        // A body shorter than its announced length, or a compressed stream without its end, is
        // incomplete.
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        const bool bodyless = result.status == 204 || result.status == 304;
        if (known && !bodyless && received != length) {
            result.failure = ReplyFailure::cutOff;
            result.error = QStringLiteral("response cut off: %1 of %2 bytes received").arg(received).arg(length);
        } else if (inflater && received > 0 && !inflater->complete()) {
            result.failure = ReplyFailure::cutOff;
            result.error = QStringLiteral("response cut off: its compressed body ends early");
        }
    }
    if (!result.complete()) {
        result.status = 0;
        result.body.clear();
        result.headers.clear();
    }
    reply->deleteLater();
    co_return result;
}

} // namespace zelvo
