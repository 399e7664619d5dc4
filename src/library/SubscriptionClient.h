#pragma once

// The HTTP client of subscription downloads: time-outs on every request, every status handed
// back, a bounded body, redirects followed a few times but never from https to http, and only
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
    QString error; // non-empty: no response (network failure, time-out, refused address, too large)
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
        qint64 maxBodyBytes = 32 * 1024 * 1024;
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
