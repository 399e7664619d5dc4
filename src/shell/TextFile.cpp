#include "shell/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace zelvo {

TextFileRead readTextFile(const QString &path, qint64 maxBytes)
{
    using Error = TextFileRead::Error;
    const QFileInfo info(path);
    // Only regular files: opening a pipe would wait for a writer, a device may never end.
    if (path.isEmpty() || !info.isFile())
        return {{}, Error::unreadable};
    if (info.size() > maxBytes)
        return {{}, Error::tooLarge};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, Error::unreadable};
    // Read one byte past the limit, in case the file grew after the size was taken.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {{}, Error::unreadable};
    if (bytes.size() > maxBytes)
        return {{}, Error::tooLarge};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {{}, Error::notUtf8};
    return {std::move(text), Error::none};
}

QString textFileErrorName(TextFileRead::Error error)
{
    switch (error) {
    case TextFileRead::Error::none:
        return QStringLiteral("none");
    case TextFileRead::Error::unreadable:
        return QStringLiteral("unreadable");
    case TextFileRead::Error::tooLarge:
        return QStringLiteral("too large");
    case TextFileRead::Error::notUtf8:
        return QStringLiteral("not UTF-8");
    }
    return {};
}

} // namespace zelvo
