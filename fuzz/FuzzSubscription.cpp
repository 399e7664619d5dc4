// ConfigParser::parseSubscription on any bytes.
#include "profiles/ConfigParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const zelvo::ProxyProfile &p : zelvo::ConfigParser::parseSubscription(text))
        (void)zelvo::dumpJson(zelvo::profileToJson(p));
    return 0;
}
