// ManualConfig::fromUri on any bytes, then everything the editor does with the form.
#include "profiles/ConfigParser.h"
#include "profiles/ManualConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<zelvo::ManualConfig> form = zelvo::ManualConfig::fromUri(text)) {
        (void)zelvo::dumpJson(form->toJson());
        const zelvo::ShareUriResult link = form->toShareUri();
        if (link.uri)
            (void)zelvo::ConfigParser::parse(*link.uri);
    }
    return 0;
}
