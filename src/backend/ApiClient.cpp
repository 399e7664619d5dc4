/*
 * Sends backend requests and moves them to another origin when the network fails. get() and post()
 * build a Request for sendChecked(), which turns the final outcome into decoded JSON or an
 * ApiException. sendWithFailover() beneath it does the sending, reports the outcome through the
 * callbacks and calls itself again with the next origin. ZelvoApi sits on top and turns errors
 * into an empty result.
 */
#include "backend/ApiClient.h"

#include "util/JsonRead.h"

#include <QStringList>

namespace zelvo {

// m_what is built by toString() from the other two members, so it must stay declared after them.
// Storing it keeps the pointer returned by what() valid for the life of the exception.
ApiException::ApiException(QString message, std::optional<int> statusCode)
    : m_message(std::move(message))
    , m_statusCode(statusCode)
    , m_what(toString().toUtf8())
{
}

QString ApiException::toString() const
{
    // Status 404 with the message "Not found" gives "ApiException(404): Not found". Both arguments
    // go into one arg() call, so a "%1" inside the message is left as it is.
    return QStringLiteral("ApiException(%1): %2")
        .arg(m_statusCode ? QString::number(*m_statusCode) : QStringLiteral("null"), m_message);
}

std::shared_ptr<ApiClient> ApiClient::create(const AppEnv &env, Callbacks callbacks, const BackendSettings &settings)
{
    // The constructor is private, so std::make_shared cannot reach it. The shared_ptr must exist
    // before any request, because sending calls shared_from_this().
    return std::shared_ptr<ApiClient>(new ApiClient(env, std::move(callbacks), settings));
}

ApiClient::ApiClient(const AppEnv &env, Callbacks callbacks, const BackendSettings &settings)
    : m_baseUrl(env.backendOrigin + QStringLiteral("/api"))
    , m_callbacks(std::move(callbacks))
    , m_http(HttpClient::Options{settings.timeouts.apiConnect, settings.timeouts.apiReceive, {},
                                 &settings.pinTable(), settings.caCertificates, settings.timeouts.apiOverall,
                                 kMaxReplyBytes})
{
}

QString ApiClient::genericErrorText() const
{
    const bool persian = m_callbacks.persian && m_callbacks.persian();
    return persian ? QStringLiteral("خطای سرور") : QStringLiteral("Server error");
}

QString ApiClient::originOf(const QString &baseUrl)
{
    return baseUrl.endsWith(QLatin1String("/api")) ? baseUrl.chopped(4) : baseUrl;
}

QCoro::Task<OJson> ApiClient::get(QString path, QList<QPair<QString, QString>> query)
{
    return sendChecked(Request{QByteArrayLiteral("GET"), m_baseUrl, std::move(path), std::move(query), {}, 0});
}

QCoro::Task<OJson> ApiClient::post(QString path, OJson body)
{
    // With the replace handler, invalid UTF-8 in a string becomes the replacement character; the
    // default handler would throw here.
    return sendChecked(Request{QByteArrayLiteral("POST"), m_baseUrl, std::move(path), {},
                               QByteArray::fromStdString(body.dump(-1, ' ', false, OJson::error_handler_t::replace)),
                               0});
}

QCoro::Task<OJson> ApiClient::sendChecked(Request request)
{
    // Holds the client while the coroutine is suspended; the error text below still reads
    // m_callbacks afterwards.
    auto self = shared_from_this();
    const HttpResult result = co_await sendWithFailover(std::move(request));
    if (!result.answered())
        throw ApiException(genericErrorText(), std::nullopt);

    const std::optional<OJson> decoded = readJsonText(result.body).value;
    if (result.ok()) {
        if (decoded)
            co_return *decoded;
        co_return OJson(result.body.toStdString());
    }
    // The server's own "message" wins only if it is a string: {"message": 5} keeps the generic
    // text.
    QString message = genericErrorText();
    if (decoded && decoded->is_object()) {
        if (auto it = decoded->find("message"); it != decoded->end() && it->is_string())
            message = fromStd(it->get<std::string>());
    }
    throw ApiException(message, result.status);
}

QCoro::Task<HttpResult> ApiClient::sendWithFailover(Request request)
{
    auto self = shared_from_this();

    // Request stage: the device identity, on every attempt.
    HttpHeaders headers;
    // Read again on each attempt, since a failover re-enters this method. Without a token, or with
    // an empty one, no Authorization header is sent.
    std::optional<QString> token;
    if (m_callbacks.readToken)
        token = co_await m_callbacks.readToken();
    if (token && !token->isEmpty())
        headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer " + token->toUtf8())));
    QString deviceId;
    if (m_callbacks.deviceId)
        deviceId = co_await m_callbacks.deviceId();
    headers.append(qMakePair(QByteArray("X-Device-Id"), QByteArray(deviceId.toUtf8())));
    if (request.verb == "POST")
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));

    QUrl url(request.baseUrl + request.path);
    if (!request.query.isEmpty()) {
        QStringList pairs;
        // Key and value are encoded separately, so "a&b" becomes "a%26b" and cannot be taken for a
        // separator. The encoded text is pure ASCII, which makes fromLatin1 lossless.
        for (const auto &[key, value] : request.query)
            pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
        url.setQuery(pairs.join(QLatin1Char('&')));
    }
    const HttpResult result = co_await m_http.send(request.verb, url, headers, request.body);
    const QString origin = originOf(request.baseUrl);

    // Response stage: any answer, whatever its status, tells the manager the origin works.
    if (result.answered()) {
        if (m_callbacks.reportSuccess)
            m_callbacks.reportSuccess(origin);
        co_return result;
    }

    // Error stage: only failures to connect or to hear back move the request elsewhere.
    const bool qualifies = result.failure == HttpFailure::connection || result.failure == HttpFailure::connectTimeout
                           || result.failure == HttpFailure::receiveTimeout;
    // The counter starts at 0 and the limit is 3, so a request is sent at most four times: once at
    // its first origin and once after each move.
    if (!qualifies || request.failover >= kFailoverLimit || !m_callbacks.advanceOnFailure)
        co_return result;
    const auto next = co_await m_callbacks.advanceOnFailure(origin);
    if (!next)
        co_return result;
    // Only the origin and the counter change. m_baseUrl stays as it was, so the next request of
    // this client starts at its first origin again.
    Request retry = request;
    retry.baseUrl = *next + QStringLiteral("/api");
    retry.failover = request.failover + 1;
    const HttpResult retried = co_await sendWithFailover(std::move(retry));
    // If no later origin answers either, the caller gets the failure of the first attempt, not the
    // last.
    co_return retried.answered() ? retried : result;
}

ZelvoApi::ZelvoApi(std::shared_ptr<ApiClient> client, std::shared_ptr<FreeHandshake> freeHandshake)
    : m_client(std::move(client))
    , m_freeHandshake(std::move(freeHandshake))
{
}

QCoro::Task<std::optional<OJson>> ZelvoApi::getAnnouncement(QString version) const
{
    const auto client = m_client;
    QList<QPair<QString, QString>> query;
    query.append(qMakePair(QString::fromLatin1("v"), version));
    query.append(qMakePair(QString::fromLatin1("platform"), QString::fromLatin1("windows")));
    try {
        OJson body = co_await client->get(QString::fromLatin1("/announcement"), std::move(query));
        // A body that is plain text or an array becomes an empty object, so the lookup below
        // simply finds nothing.
        if (!body.is_object())
            body = OJson::object();
        auto it = body.find("announcement");
        if (it == body.end() || !it->is_object())
            co_return std::nullopt;
        co_return *it;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace zelvo
