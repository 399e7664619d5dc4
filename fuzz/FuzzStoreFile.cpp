// The fallback store's file on any bytes: loading never fails hard, an unreadable file is moved
// aside, and the next write leaves a file that reads back with the value written.
#include "storage/FileStore.h"
#include "util/JsonRead.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dirPath = workDir().path() + QStringLiteral("/zelvonet");
    QDir(dirPath).removeRecursively();
    QDir().mkpath(dirPath);
    const QString path = dirPath + QStringLiteral("/store.json");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    zelvo::FileStore store(path);
    for (auto it = store.entries().begin(); it != store.entries().end(); ++it)
        (void)store.value(zelvo::fromStd(it.key()));
    if (!store.setValue(QStringLiteral("zelvo_fuzz"), QStringLiteral("v")))
        std::abort();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    const zelvo::JsonRead back = zelvo::readJsonText(f.readAll());
    if (!back.value || !back.value->is_object() || back.value->value("zelvo_fuzz", std::string()) != "v")
        std::abort();
    return 0;
}
