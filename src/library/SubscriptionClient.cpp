/*
 * Downloads an address with a loop of GET requests, one for each hop. The loop checks the address,
 * builds the request and passes it to fetchOnce, which reads the reply within the limits and
 * reports a redirect target if there is one. The loop then either returns the response or starts
 * again with the target, which goes through the same address check. Qt's own redirect handling is
 * switched off so that each hop comes back here. Failures travel in the response's error text.
 */
#include "library/SubscriptionClient.h"

#include "backend/BoundedReply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

namespace zelvo {

namespace {

// Validity alone is not enough: QUrl also accepts relative paths and file: addresses as valid,
// hence the tests of host and scheme.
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
void readUserinfo(const QList<QPair<QByteArray, QByteArray>> &headers, SubscriptionResponse &out)
{
    static const QByteArray name = QByteArrayLiteral("subscription-userinfo");
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Covers both ways a repeat can show up: as one joined value with a comma, or as separate
        // entries, where the second finds a value already set. The last entry's value is the one
        // kept.
        if (out.userinfo || value.contains(','))
            out.userinfoRepeated = true;
        out.userinfo = value;
    }
}

QCoro::Task<Hop> fetchOnce(std::shared_ptr<QNetworkAccessManager> nam, QNetworkRequest request,
                           SubscriptionClient::Options options, QDeadlineTimer deadline)
{
    ReplyBounds bounds;
    bounds.connectTimeout = options.connectTimeout;
    bounds.receiveTimeout = options.receiveTimeout;
    bounds.deadline = deadline;
    bounds.overall = options.overallTimeout;
    bounds.maxBodyBytes = options.maxBodyBytes;
    bounds.maxHeaderBytes = options.maxHeaderBytes;
    ReplyResult read = co_await readBounded(nam->get(request), bounds);

    Hop hop;
    if (!read.complete()) {
        // Nothing of an incomplete answer is used: the caller keeps what it had.
        hop.response.error = read.error;
        co_return hop;
    }
    hop.response.status = read.status;
    hop.response.body = std::move(read.body);
    readUserinfo(read.headers, hop.response);
    const int s = hop.response.status;
    // Other 3xx statuses, such as 304, get no location and so go back to the caller as ordinary
    // responses.
    if (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) {
        for (const auto &[key, value] : std::as_const(read.headers)) {
            if (key.compare("Location", Qt::CaseInsensitive) == 0 && !value.isEmpty())
                hop.location = request.url().resolved(QUrl::fromEncoded(value));
        }
    }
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
    // Copies held in the coroutine's frame let a suspended fetch carry on without touching this
    // object again.
    const auto nam = m_nam;
    const Options options = m_options;
    // One time limit for the whole fetch, redirects included.
    const QDeadlineTimer deadline(options.overallTimeout);
    for (int redirects = 0;; ++redirects) {
        if (!fetchable(url)) {
            SubscriptionResponse refused;
            refused.error = QStringLiteral("only http and https addresses can be fetched");
            co_return refused;
        }
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        // Qt counts this in milliseconds without any transfer; the default options give 20000 +
        // 30000 = 50000.
        request.setTransferTimeout(int((options.connectTimeout + options.receiveTimeout).count()));
        request.setRawHeader("User-Agent", userAgent());
        request.setRawHeader("Accept", "text/plain, */*");
        // Qt stops decompressing replies by itself once this header is set by hand, so the body
        // arrives here as it was sent.
        request.setRawHeader("Accept-Encoding", kAcceptEncoding); // decoded by readBounded
        if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            // An empty list must not be set: it would replace the system's certificates with none,
            // and verification would then fail for every server.
            if (!options.caCertificates.isEmpty())
                tls.setCaCertificates(options.caCertificates);
            tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
            request.setSslConfiguration(tls);
        }
        Hop hop = co_await fetchOnce(nam, request, options, deadline);
        // A default QUrl is invalid, so this also returns a redirect status that came without a
        // usable Location, with its status and body.
        if (!hop.location.isValid() || !hop.response.error.isEmpty())
            co_return hop.response;
        // The counter holds the redirects already followed. With a limit of 5, up to six requests
        // are sent, and a redirect in the sixth answer ends the fetch with an error.
        if (redirects >= options.maxRedirects) {
            SubscriptionResponse failed;
            failed.error = QStringLiteral("too many redirects");
            co_return failed;
        }
        // Has to run while url is still the address that sent the redirect. Moving from http to
        // https passes.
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
