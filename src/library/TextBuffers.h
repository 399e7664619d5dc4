#pragma once

// Room for the large texts the library writes again and again: the stored list of subscriptions
// after each refresh of one of them, the cache record after each refresh of the lists. Such a text
// (several megabytes at 20,000 configs) is built in the memory of an earlier one that nobody holds
// any more rather than in fresh memory, which costs a page fault for every 4 KiB on its first use.
// The last two texts are kept for that, and let go ten seconds after the last one was written.

#include <QString>
#include <memory>

namespace zelvo {

class TextBuffers : public std::enable_shared_from_this<TextBuffers>
{
public:
    static std::shared_ptr<TextBuffers> create() { return std::shared_ptr<TextBuffers>(new TextBuffers); }

    // An empty text with room for at least `size` characters: the memory of a kept text when one
    // is held by nobody else and large enough, fresh memory otherwise.
    QString take(qsizetype size);
    // A text just written, kept for later ones.
    void keep(const QString &text);

private:
    TextBuffers() = default;
    void release(quint64 generation);

    QString m_kept[2];
    quint64 m_generation = 0; // of the last keep(): only its timer lets the texts go
};

} // namespace zelvo
