#pragma once

// The HTTP client of subscription downloads: time-outs and an overall time limit on every fetch,
// every status handed back, a bounded body, an incomplete body (cut off, shorter than its
// length, failing to decompress) as an error and never as a response, redirects followed a few times but never from https to http, and only
// http and https addresses.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zelvo {

struct SubscriptionResponse {
    QString error; // non-empty: no usable response (network failure, time-out, refused address,
                   // too large, cut off)
    int status = 0;
    QByteArray body;
    // The "subscription-userinfo" header: absent when not sent; repeated is set when it came
    // more than once.
    std::optional<QByteArray> userinfo;
    bool userinfoRepeated = false;
};

class SubscriptionClient
{
public:
    struct Options {
        std::chrono::milliseconds connectTimeout{20000};
        std::chrono::milliseconds receiveTimeout{30000};
        std::chrono::milliseconds overallTimeout{60000}; // the whole fetch, redirects included
        qint64 maxBodyBytes = 32 * 1024 * 1024;          // checked on every chunk as it arrives
        qint64 maxHeaderBytes = 64 * 1024;               // all response headers together
        int maxRedirects = 5;
        QList<QSslCertificate> caCertificates; // empty: the system's
    };

    static QByteArray userAgent() { return QByteArrayLiteral("Zelvonet/1.0 (sub-client)"); }

    SubscriptionClient();
    explicit SubscriptionClient(Options options);

    QCoro::Task<SubscriptionResponse> get(QUrl url) const;

private:
    Options m_options;
    std::shared_ptr<QNetworkAccessManager> m_nam;
};

} // namespace zelvo
