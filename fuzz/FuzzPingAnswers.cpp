// What peers answer to latency measurements, on any bytes: the ping engine's answer to a delay
// query (the first byte picks the status) and a server's answer to a WebSocket upgrade request.
// Never crashes; a delay is never negative; an undecided handshake stays undecided only while
// the answer is short and has no blank line.
#include "latency/PingAnswers.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    static const int statuses[] = {200, 404, 500, 504};
    const int status = size > 0 ? statuses[data[0] % 4] : 200;
    const zelvo::PingResult delay = zelvo::readDelayAnswer(status, bytes.mid(1));
    if (delay.delay.has_value() == delay.error.has_value() || (delay.delay && *delay.delay < 0))
        std::abort();

    const QString answer = QString::fromLatin1(bytes);
    const auto decided = zelvo::decideHandshake(answer, 7);
    if (!decided && (answer.size() > 512 || answer.contains(QLatin1String("\r\n\r\n"))))
        std::abort();
    if (decided && decided->error && decided->error->isEmpty())
        std::abort();
    return 0;
}
