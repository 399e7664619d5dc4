// ConfigParser::parse on any bytes: never throws, never crashes, and what it gives can be written.
#include "profiles/ConfigParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<zelvo::ProxyProfile> p = zelvo::ConfigParser::parse(text))
        (void)zelvo::dumpJson(zelvo::profileToJson(*p));
    return 0;
}
