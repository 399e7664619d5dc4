/*
 * Sends HTTP requests through one shared QNetworkAccessManager and reduces each outcome to an
 * HttpResult. send() has prepare() settle pinning, TLS and headers, then hands the request to
 * perform(), which issues it, awaits readBounded() under the limits from Options and translates
 * the reply's failure.
 */
#include "backend/HttpClient.h"

#include "backend/BoundedReply.h"
#include "backend/Endpoint.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

namespace zelvo {

namespace {

HttpFailure httpFailure(ReplyFailure failure)
{
    switch (failure) {
    case ReplyFailure::none:
        return HttpFailure::none;
    case ReplyFailure::connection:
        return HttpFailure::connection;
    case ReplyFailure::connectTimeout:
        return HttpFailure::connectTimeout;
    case ReplyFailure::receiveTimeout:
        return HttpFailure::receiveTimeout;
    case ReplyFailure::deadline:
        return HttpFailure::deadline;
    case ReplyFailure::tls:
        return HttpFailure::tls;
    case ReplyFailure::cancelled:
        return HttpFailure::cancelled;
    case ReplyFailure::cutOff:
        return HttpFailure::cutOff;
    // Both limits become one failure, so the caller can't tell a large body from large headers.
    case ReplyFailure::bodyTooLarge:
    case ReplyFailure::headersTooLarge:
        return HttpFailure::tooLarge;
    case ReplyFailure::other:
        break;
    }
    return HttpFailure::other;
}

// Takes its arguments by value: the coroutine frame owns the manager, request and options, so the
// HttpClient may be destroyed while the reply is pending.
QCoro::Task<HttpResult> perform(std::shared_ptr<QNetworkAccessManager> nam, QNetworkRequest request,
                                QByteArray verb, QByteArray body, HttpClient::Options options)
{
    ReplyBounds bounds;
    bounds.connectTimeout = options.connectTimeout;
    bounds.receiveTimeout = options.receiveTimeout;
    // Zero or less sets no overall deadline; otherwise the time starts running here, just before
    // the request is issued.
    if (options.overallTimeout.count() > 0) {
        bounds.deadline = QDeadlineTimer(options.overallTimeout);
        bounds.overall = options.overallTimeout;
    }
    bounds.maxBodyBytes = options.maxBodyBytes;
    QNetworkReply *reply = body.isEmpty() && verb == "GET" ? nam->get(request)
                                                           : nam->sendCustomRequest(request, verb, body);
    ReplyResult read = co_await readBounded(reply, bounds);
    HttpResult result;
    result.failure = httpFailure(read.failure);
    result.error = std::move(read.error);
    result.status = read.status;
    result.body = std::move(read.body);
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
        // Only the host in the URL is swapped for the pinned address; port, path and query stay.
        // Without an explicit Host header the server would be sent the address instead of the
        // name.
        if (const auto pin = m_options.pins->ipFor(host); pin && !pin->isEmpty()) {
            target.setHost(*pin);
            QByteArray hostHeader = QUrl::toAce(host);
            // A default port is left out: https on 8443 gives "name:8443", https on 443 or with no
            // port just "name".
            if (url.port() != -1 && url.port() != (https ? 443 : 80))
                hostHeader += ':' + QByteArray::number(url.port());
            request.setRawHeader("Host", hostHeader);
            // Otherwise the certificate would be checked against the address now in the URL.
            if (https)
                request.setPeerVerifyName(host);
        }
    }
    request.setUrl(target);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt's own inactivity limit, set to the sum of both time-outs (6000 + 6000 = 12000 ms by
    // default), so it is longer than either one alone.
    request.setTransferTimeout(int((m_options.connectTimeout + m_options.receiveTimeout).count()));
    if (https) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // A configured list replaces the system's certificates instead of adding to them.
        if (!m_options.caCertificates.isEmpty())
            tls.setCaCertificates(m_options.caCertificates);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        request.setSslConfiguration(tls);
    }
    request.setRawHeader("Accept-Encoding", kAcceptEncoding); // decoded by readBounded
    // setRawHeader() overwrites a header of the same name, so per-request headers win over these,
    // and both win over the values set above.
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
    return perform(m_nam, prepare(url, headers), verb, body, m_options);
}

} // namespace zelvo
