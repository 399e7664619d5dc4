/*
 * Turns raw answers into ping results: the engine's JSON reply to a delay request, and the text
 * received during an HTTP upgrade. Neither function does any input or output; the caller supplies
 * the data and, for a handshake, the elapsed time.
 */
#include "latency/PingAnswers.h"

#include "util/Json.h"

#include <QStringDecoder>
#include <limits>

namespace zelvo {

PingResult readDelayAnswer(int status, const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Must be a QString, not auto: decode() converts lazily, and hasError() is meaningful only
    // once the conversion has run.
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return PingResult::failed(QStringLiteral("invalid UTF-8 in the engine's answer"));
    const auto json = parseJson(text);
    const bool isObject = json && json->is_object();
    if (status == 200) {
        if (isObject) {
            const auto it = json->find("delay");
            // A number beyond the range of milliseconds we can hold is no delay either.
            if (it != json->end() && it->is_number()) {
                const double ms = it->get<double>();
                // The range is checked before the cast because converting an out-of-range double
                // to int is undefined. A fraction is cut off, so 12.7 becomes 12.
                if (ms >= 0 && ms <= double(std::numeric_limits<int>::max()))
                    return PingResult::ok(int(ms));
            }
        }
        return PingResult::failed(pingError::unreachable());
    }
    if (isObject) {
        const auto it = json->find("message");
        if (it != json->end() && it->is_string()) {
            const QString message = fromStd(it->get<std::string>()).trimmed();
            return PingResult::failed(message.isEmpty() ? pingError::unreachable() : message);
        }
    }
    return PingResult::failed(pingError::unreachable());
}

std::optional<PingResult> decideHandshake(const QString &answer, int elapsedMs)
{
    // No value means the answer is still undecided and more data is needed. A blank line ends the
    // wait, and so does an answer longer than 512 characters.
    if (!answer.contains(QLatin1String("\r\n\r\n")) && answer.size() <= 512)
        return std::nullopt;
    if (answer.startsWith(QLatin1String("HTTP/1.1 101")) || answer.contains(QLatin1String(" 101 ")))
        return PingResult::ok(elapsedMs);
    // Trimming removes the carriage return, leaving for example "HTTP/1.1 403 Forbidden" as the
    // error. An empty first line gives the general rejection instead.
    const QString firstLine = answer.section(QLatin1Char('\n'), 0, 0).trimmed();
    return PingResult::failed(firstLine.isEmpty() ? pingError::rejected() : firstLine);
}

} // namespace zelvo
