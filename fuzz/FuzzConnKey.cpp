// connKey and the classifications of config texts on any bytes.
#include "profiles/ConfigParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)zelvo::connKey(text);
    (void)zelvo::ConfigParser::isInfoUri(text);
    (void)zelvo::estimatedPingMs(text, 100);
    return 0;
}
