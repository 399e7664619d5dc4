// ConfigParser::parseSubscription on any bytes; subscriptionTexts must give the same texts.
#include "profiles/ConfigParser.h"

#include <cstdlib>

// Parses the bytes as subscription text, writes each profile as JSON and gathers the uris;
// subscriptionTexts must then return an equal list, order and length included, or the run aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList uris;
    for (const zelvo::ProxyProfile &p : zelvo::ConfigParser::parseSubscription(text)) {
        (void)zelvo::dumpJson(zelvo::profileToJson(p));
        uris.append(p.uri);
    }
    if (zelvo::ConfigParser::subscriptionTexts(text) != uris)
        std::abort();
    return 0;
}
