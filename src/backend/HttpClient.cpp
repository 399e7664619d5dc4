#include "backend/HttpClient.h"

#include "backend/Endpoint.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QCoro/QCoroNetworkReply>

namespace zelvo {

namespace {

HttpFailure classify(QNetworkReply::NetworkError error)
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
        return HttpFailure::connection;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpFailure::connectTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpFailure::tls;
    case QNetworkReply::OperationCanceledError:
        return HttpFailure::cancelled;
    default:
        return HttpFailure::other;
    }
}

QCoro::Task<HttpResult> perform(std::shared_ptr<QNetworkAccessManager> nam, QNetworkRequest request,
                                QByteArray verb, QByteArray body, std::chrono::milliseconds connectTimeout,
                                std::chrono::milliseconds receiveTimeout)
{
    QNetworkReply *raw = body.isEmpty() && verb == "GET" ? nam->get(request)
                                                         : nam->sendCustomRequest(request, verb, body);
    QPointer<QNetworkReply> reply(raw);

    // Connect phase until the request is on the wire, then an idle limit between chunks of the
    // answer. A time-out aborts the reply from the event loop, never from inside our own timer.
    HttpFailure timedOut = HttpFailure::none;
    QTimer timer;
    timer.setSingleShot(true);
    auto abortFor = [&timedOut, reply](HttpFailure why) {
        timedOut = why;
        if (reply)
            QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    };
    bool sent = false;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        abortFor(sent ? HttpFailure::receiveTimeout : HttpFailure::connectTimeout);
    });
    QObject::connect(raw, &QNetworkReply::requestSent, &timer, [&] {
        sent = true;
        timer.start(receiveTimeout);
    });
    auto progress = [&] {
        if (sent)
            timer.start(receiveTimeout);
    };
    QObject::connect(raw, &QNetworkReply::downloadProgress, &timer, progress);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &timer, progress);
    timer.start(connectTimeout);

    co_await raw;
    timer.stop();

    HttpResult result;
    if (!reply) {
        result.failure = HttpFailure::cancelled;
        co_return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && reply->error() != QNetworkReply::OperationCanceledError) {
        result.status = status.toInt();
        result.body = reply->readAll();
    } else {
        result.failure = timedOut != HttpFailure::none ? timedOut : classify(reply->error());
        if (result.failure == HttpFailure::none)
            result.failure = HttpFailure::other;
        result.error = reply->errorString();
    }
    reply->deleteLater();
    co_return result;
}

} // namespace

HttpClient::HttpClient(Options options)
    : m_options(std::move(options))
    // Deleted from the event loop: the last owner may be a coroutine resumed by one of its replies.
    , m_nam(new QNetworkAccessManager, [](QNetworkAccessManager *nam) { nam->deleteLater(); })
{
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QNetworkRequest HttpClient::prepare(const QUrl &url, const HttpHeaders &headers) const
{
    QUrl target = url;
    QNetworkRequest request;
    const bool https = url.scheme() == QLatin1String("https");
    if (m_options.pins) {
        const QString host = url.host();
        if (const auto pin = m_options.pins->ipFor(host); pin && !pin->isEmpty()) {
            target.setHost(*pin);
            QByteArray hostHeader = QUrl::toAce(host);
            if (url.port() != -1 && url.port() != (https ? 443 : 80))
                hostHeader += ':' + QByteArray::number(url.port());
            request.setRawHeader("Host", hostHeader);
            if (https)
                request.setPeerVerifyName(host);
        }
    }
    request.setUrl(target);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int((m_options.connectTimeout + m_options.receiveTimeout).count()));
    if (https) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!m_options.caCertificates.isEmpty())
            tls.setCaCertificates(m_options.caCertificates);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        request.setSslConfiguration(tls);
    }
    for (const auto &[name, value] : m_options.headers)
        request.setRawHeader(name, value);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

QCoro::Task<HttpResult> HttpClient::get(const QUrl &url, const HttpHeaders &headers) const
{
    return send(QByteArrayLiteral("GET"), url, headers);
}

QCoro::Task<HttpResult> HttpClient::send(const QByteArray &verb, const QUrl &url, const HttpHeaders &headers,
                                         const QByteArray &body) const
{
    return perform(m_nam, prepare(url, headers), verb, body, m_options.connectTimeout, m_options.receiveTimeout);
}

} // namespace zelvo
