// The settings record on any bytes, as read from storage or a backup: a record that reads must
// write and read back to the same record.
#include "storage/AppSettings.h"
#include "util/JsonRead.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const zelvo::JsonRead read = zelvo::readJsonText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!read.value || !read.value->is_object())
        return 0;
    const std::optional<zelvo::AppSettings> settings = zelvo::AppSettings::fromJson(*read.value);
    if (!settings)
        return 0;
    const QString written = zelvo::dumpJson(settings->toJson());
    const zelvo::JsonRead again = zelvo::readJsonText(QStringView(written));
    if (!again.value)
        std::abort();
    const std::optional<zelvo::AppSettings> reread = zelvo::AppSettings::fromJson(*again.value);
    if (!reread || !(*reread == *settings))
        std::abort();
    return 0;
}
