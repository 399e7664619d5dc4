// WireGuard INI text on any bytes, with and without a leading [Interface] section so that most
// inputs reach the section and key reading.
#include "profiles/ConfigParser.h"
#include "profiles/ParserInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &t : {text, QStringLiteral("[Interface]\n") + text}) {
        if (const auto p = zelvo::parser::parseWgIni(t))
            (void)zelvo::dumpJson(zelvo::profileToJson(*p));
        if (const auto p = zelvo::ConfigParser::parse(t))
            (void)zelvo::dumpJson(zelvo::profileToJson(*p));
    }
    return 0;
}
