#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace zelvo {

class EndpointPins;

// How a request failed before any HTTP response arrived.
enum class HttpFailure {
    none,           // a response arrived (whatever its status)
    connection,     // refused, reset, closed, host not found, network down
    connectTimeout, // no connection (TCP and TLS) within the connect time-out
    receiveTimeout, // the response stalled longer than the receive time-out
    deadline,       // the response was not complete within the overall time limit
    tls,            // handshake or certificate failure
    cancelled,
    cutOff,         // the body ended early: closed, shorter than its length, damaged encoding
    tooLarge,       // the body or the headers went over their limit
    other,
};

struct HttpResult {
    HttpFailure failure = HttpFailure::none;
    QString error; // what went wrong; empty when a complete response arrived
    int status = 0;
    QByteArray body;

    bool answered() const { return failure == HttpFailure::none; }
    bool ok() const { return answered() && status >= 200 && status <= 299; }
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// A small HTTP client over QNetworkAccessManager: time-outs and an overall time limit on every
// request, a bounded answer (a cut-off body is a failure, never a response), redirects handed to
// the caller as responses, HTTP/1.1 only, and optionally the pinned connection factory: a request
// whose host has a pin goes to the pinned address while its "Host" header, the TLS server name
// and the certificate check keep the host name. Copies share one connection pool; pending
// requests keep it alive.
class HttpClient
{
public:
    struct Options {
        std::chrono::milliseconds connectTimeout{6000};
        std::chrono::milliseconds receiveTimeout{6000};
        HttpHeaders headers;          // sent with every request
        EndpointPins *pins = nullptr; // non-null: connections follow this pin table
        QList<QSslCertificate> caCertificates; // empty: the system's
        std::chrono::milliseconds overallTimeout{30000}; // the whole request, however it trickles
        qint64 maxBodyBytes = 1024 * 1024;                // larger answers fail as tooLarge
    };

    explicit HttpClient(Options options);

    QCoro::Task<HttpResult> get(const QUrl &url, const HttpHeaders &headers = {}) const;
    QCoro::Task<HttpResult> send(const QByteArray &verb, const QUrl &url, const HttpHeaders &headers = {},
                                 const QByteArray &body = {}) const;

    // The request as it goes out: the URL on the pinned address when the host has a pin.
    QNetworkRequest prepare(const QUrl &url, const HttpHeaders &headers = {}) const;

private:
    Options m_options;
    std::shared_ptr<QNetworkAccessManager> m_nam;
};

} // namespace zelvo
