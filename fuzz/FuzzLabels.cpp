// The protocol label and the masked host of a config row on any bytes: never throws, never crashes.
#include "library/ConfigLabels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)zelvo::typeColor(zelvo::configTypeLabel(text));
    (void)zelvo::maskedHost(text);
    return 0;
}
