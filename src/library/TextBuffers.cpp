#include "library/TextBuffers.h"

#include <QStringDecoder>
#include <QTimer>
#include <algorithm>

namespace zelvo {

namespace {
constexpr int kKeepMs = 10000;
}

TextBuffers &TextBuffers::shared()
{
    static const std::shared_ptr<TextBuffers> pool(new TextBuffers);
    return *pool;
}

TextBuffers &TextBuffers::downloads()
{
    static const std::shared_ptr<TextBuffers> pool(new TextBuffers);
    return *pool;
}

QString TextBuffers::fromUtf8(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString::fromUtf8(bytes);
    // UTF-16 never needs more code units than UTF-8 has bytes. The stateless decoder is the one
    // QString::fromUtf8 uses: it drops an initial byte order mark and decodes the end of the bytes
    // rather than waiting for more.
    QString text = take(bytes.size());
    text.resize(bytes.size());
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QChar *begin = text.data();
    const QChar *end = decoder.appendToBuffer(begin, bytes);
    text.truncate(end - begin);
    keep(text);
    return text;
}

QString TextBuffers::take(qsizetype size)
{
    // The smallest kept text large enough, else the largest, which grows in place where it can.
    QString *fits = nullptr;
    QString *largest = nullptr;
    for (QString &kept : m_kept) {
        // Detached: this is the only reference, so the memory may be written over.
        if (!kept.isDetached())
            continue;
        if (kept.capacity() >= size && (!fits || kept.capacity() < fits->capacity()))
            fits = &kept;
        if (!largest || kept.capacity() > largest->capacity())
            largest = &kept;
    }
    QString *chosen = fits ? fits : largest;
    QString out;
    if (chosen) {
        out = std::move(*chosen);
        *chosen = QString();
        out.resize(0); // keeps the memory
    }
    // New memory is as large as the largest text asked for lately, so that any kept text serves
    // any later one.
    m_largest = std::max(m_largest, size);
    if (out.capacity() < size)
        out.reserve(m_largest);
    return out;
}

void TextBuffers::keep(const QString &text)
{
    // In front; the others move back into the places left by taken texts, the oldest drops out
    // when there is none.
    int hole = kKept - 1;
    for (int i = 0; i < kKept; ++i) {
        if (m_kept[i].isNull()) {
            hole = i;
            break;
        }
    }
    for (int i = hole; i > 0; --i)
        m_kept[i] = std::move(m_kept[i - 1]);
    m_kept[0] = text;
    const quint64 generation = ++m_generation;
    QTimer::singleShot(kKeepMs, [weak = weak_from_this(), generation] {
        if (const auto self = weak.lock())
            self->release(generation);
    });
}

void TextBuffers::clear()
{
    for (QString &kept : m_kept)
        kept = QString();
    m_largest = 0;
}

void TextBuffers::release(quint64 generation)
{
    if (generation == m_generation) // not written again since
        clear();
}

} // namespace zelvo
