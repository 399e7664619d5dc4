#pragma once

#include "backend/BackendSettings.h"
#include "backend/FreeHandshake.h"
#include "backend/HttpClient.h"
#include "backend/AppEnv.h"
#include "util/Json.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// The single error type of API calls.
class ApiException : public std::exception
{
public:
    ApiException(QString message, std::optional<int> statusCode);

    const QString &message() const { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }
    QString toString() const; // "ApiException(<status or null>): <message>"
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    QByteArray m_what;
};

// The one HTTP client of the backend API. Addresses the published origin + "/api" through the
// pinned connection factory, stamps the device identity, reports every answer to the endpoint
// manager and, on a network-level failure, retries at the origin the manager offers (at most
// three moves per request). Shared ownership: a request in flight keeps its client alive after
// a new AppEnv has replaced it.
class ApiClient : public std::enable_shared_from_this<ApiClient>
{
public:
    struct Callbacks {
        std::function<QCoro::Task<QString>()> deviceId;
        std::function<QCoro::Task<std::optional<QString>>()> readToken;
        std::function<void(const QString &origin)> reportSuccess;
        std::function<QCoro::Task<std::optional<QString>>(QString failedOrigin)> advanceOnFailure;
        // Whether the interface shows Persian: chooses the language of the generic error text.
        std::function<bool()> persian;
    };
    static constexpr int kFailoverLimit = 3;
    static constexpr qint64 kMaxReplyBytes = 1024 * 1024; // a larger answer is a failure

    static std::shared_ptr<ApiClient> create(const AppEnv &env, Callbacks callbacks,
                                             const BackendSettings &settings = BackendSettings::fromBuild());

    QString baseUrl() const { return m_baseUrl; }

    // The decoded body of a 2xx answer (JSON, or the text as a JSON string). Throws ApiException.
    QCoro::Task<OJson> get(QString path, QList<QPair<QString, QString>> query = {});
    QCoro::Task<OJson> post(QString path, OJson body);

    QString genericErrorText() const;

private:
    ApiClient(const AppEnv &env, Callbacks callbacks, const BackendSettings &settings);

    struct Request {
        QByteArray verb;
        QString baseUrl; // origin + "/api"
        QString path;
        QList<QPair<QString, QString>> query;
        QByteArray body;
        int failover = 0; // how many times this request was moved to another origin
    };

    QCoro::Task<OJson> sendChecked(Request request);
    QCoro::Task<HttpResult> sendWithFailover(Request request);
    static QString originOf(const QString &baseUrl);

    QString m_baseUrl;
    Callbacks m_callbacks;
    HttpClient m_http;
};

// The typed facade over the API client.
class ZelvoApi
{
public:
    ZelvoApi(std::shared_ptr<ApiClient> client, std::shared_ptr<FreeHandshake> freeHandshake);

    const std::shared_ptr<ApiClient> &client() const { return m_client; }
    const std::shared_ptr<FreeHandshake> &freeHandshake() const { return m_freeHandshake; }

    // The "announcement" object for this version on this platform, or nothing; never fails.
    QCoro::Task<std::optional<OJson>> getAnnouncement(QString version) const;

private:
    std::shared_ptr<ApiClient> m_client;
    std::shared_ptr<FreeHandshake> m_freeHandshake;
};

} // namespace zelvo
