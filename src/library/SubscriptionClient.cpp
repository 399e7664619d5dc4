#include "library/SubscriptionClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QCoro/QCoroNetworkReply>

namespace zelvo {

namespace {

bool fetchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

struct Hop {
    SubscriptionResponse response;
    QUrl location; // set for a redirect status with a Location header
};

// Qt folds a repeated header into one value joined by ", " (see QNetworkReply::rawHeader). A
// valid userinfo value never holds a comma, so a comma means the header came more than once.
void readUserinfo(QNetworkReply *reply, SubscriptionResponse &out)
{
    static const QByteArray name = QByteArrayLiteral("subscription-userinfo");
    for (const auto &[key, value] : reply->rawHeaderPairs()) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (out.userinfo || value.contains(','))
            out.userinfoRepeated = true;
        out.userinfo = value;
    }
}

QCoro::Task<Hop> fetchOnce(std::shared_ptr<QNetworkAccessManager> nam, QNetworkRequest request,
                           SubscriptionClient::Options options)
{
    QNetworkReply *raw = nam->get(request);
    QPointer<QNetworkReply> reply(raw);

    QString abortReason;
    QTimer timer;
    timer.setSingleShot(true);
    auto abortFor = [&abortReason, reply](QString why) {
        if (abortReason.isEmpty())
            abortReason = std::move(why);
        if (reply)
            QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    };
    bool sent = false;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        abortFor(sent ? QStringLiteral("receive timeout") : QStringLiteral("connection timeout"));
    });
    QObject::connect(raw, &QNetworkReply::requestSent, &timer, [&] {
        sent = true;
        timer.start(options.receiveTimeout);
    });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &timer, [&] {
        if (sent)
            timer.start(options.receiveTimeout);
        bool known = false;
        const qint64 length = reply ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known) : 0;
        if (known && length > options.maxBodyBytes)
            abortFor(QStringLiteral("response larger than %1 bytes").arg(options.maxBodyBytes));
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, &timer, [&](qint64 received, qint64) {
        if (sent)
            timer.start(options.receiveTimeout);
        if (received > options.maxBodyBytes)
            abortFor(QStringLiteral("response larger than %1 bytes").arg(options.maxBodyBytes));
    });
    timer.start(options.connectTimeout);

    co_await raw;
    timer.stop();

    Hop hop;
    if (!reply) {
        hop.response.error = QStringLiteral("request cancelled");
        co_return hop;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!abortReason.isEmpty()) {
        hop.response.error = abortReason;
    } else if (status.isValid() && reply->error() != QNetworkReply::OperationCanceledError) {
        hop.response.status = status.toInt();
        hop.response.body = reply->readAll();
        if (hop.response.body.size() > options.maxBodyBytes) {
            hop.response.body.clear();
            hop.response.error = QStringLiteral("response larger than %1 bytes").arg(options.maxBodyBytes);
        } else {
            readUserinfo(reply, hop.response);
            const int s = hop.response.status;
            if (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) {
                const QByteArray location = reply->rawHeader("Location");
                if (!location.isEmpty())
                    hop.location = request.url().resolved(QUrl::fromEncoded(location));
            }
        }
    } else {
        hop.response.error = reply->errorString();
        if (hop.response.error.isEmpty())
            hop.response.error = QStringLiteral("network error");
    }
    reply->deleteLater();
    co_return hop;
}

} // namespace

SubscriptionClient::SubscriptionClient()
    : SubscriptionClient(Options{})
{
}

SubscriptionClient::SubscriptionClient(Options options)
    : m_options(std::move(options))
    // Deleted from the event loop: the last owner may be a coroutine resumed by one of its replies.
    , m_nam(new QNetworkAccessManager, [](QNetworkAccessManager *nam) { nam->deleteLater(); })
{
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<SubscriptionResponse> SubscriptionClient::get(QUrl url) const
{
    const auto nam = m_nam;
    const Options options = m_options;
    for (int redirects = 0;; ++redirects) {
        if (!fetchable(url)) {
            SubscriptionResponse refused;
            refused.error = QStringLiteral("only http and https addresses can be fetched");
            co_return refused;
        }
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setTransferTimeout(int((options.connectTimeout + options.receiveTimeout).count()));
        request.setRawHeader("User-Agent", userAgent());
        request.setRawHeader("Accept", "text/plain, */*");
        if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            if (!options.caCertificates.isEmpty())
                tls.setCaCertificates(options.caCertificates);
            tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
            request.setSslConfiguration(tls);
        }
        Hop hop = co_await fetchOnce(nam, request, options);
        if (!hop.location.isValid() || !hop.response.error.isEmpty())
            co_return hop.response;
        if (redirects >= options.maxRedirects) {
            SubscriptionResponse failed;
            failed.error = QStringLiteral("too many redirects");
            co_return failed;
        }
        const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        if (secure && hop.location.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
            SubscriptionResponse failed;
            failed.error = QStringLiteral("redirect from https to an insecure address refused");
            co_return failed;
        }
        url = hop.location;
    }
}

} // namespace zelvo
