#include "library/TextBuffers.h"

#include <QTimer>

namespace zelvo {

namespace {
constexpr int kKeepMs = 10000;
}

QString TextBuffers::take(qsizetype size)
{
    for (QString &kept : m_kept) {
        // Detached: this is the only reference, so the memory may be written over.
        if (kept.isDetached() && kept.capacity() >= size) {
            QString out = std::move(kept);
            kept = QString();
            out.resize(0); // keeps the memory
            return out;
        }
    }
    QString out;
    out.reserve(size);
    return out;
}

void TextBuffers::keep(const QString &text)
{
    m_kept[1] = std::move(m_kept[0]);
    m_kept[0] = text;
    const quint64 generation = ++m_generation;
    QTimer::singleShot(kKeepMs, [weak = weak_from_this(), generation] {
        if (const auto self = weak.lock())
            self->release(generation);
    });
}

void TextBuffers::release(quint64 generation)
{
    if (generation != m_generation)
        return; // written again since: the texts are still in use
    m_kept[0] = QString();
    m_kept[1] = QString();
}

} // namespace zelvo
