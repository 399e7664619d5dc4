#pragma once

// Room for the large texts the library writes again and again: the stored list of subscriptions
// after each refresh of one of them, the cache record after each refresh of the lists. Such a text
// (several megabytes at 20,000 configs) is built in the memory of an earlier one that nobody holds
// any more rather than in fresh memory, which costs a page fault for every 4 KiB on its first use.
// The last few texts written are kept for that, and let go ten seconds after the last one. One
// pool serves the whole library, on the thread of the user interface.

#include <QString>
#include <memory>

namespace zelvo {

class TextBuffers : public std::enable_shared_from_this<TextBuffers>
{
public:
    static TextBuffers &shared();

    // An empty text with room for at least `size` characters, in the memory of a kept text that
    // nobody else holds when there is one: the smallest large enough, else the largest, grown.
    QString take(qsizetype size);
    // A text just written, kept for later ones.
    void keep(const QString &text);
    // Lets go of every kept text.
    void clear();

private:
    TextBuffers() = default;
    void release(quint64 generation);

    static constexpr int kKept = 4;
    QString m_kept[kKept]; // newest first
    qsizetype m_largest = 0;   // the largest size asked for since the texts were last let go
    quint64 m_generation = 0; // of the last keep(): only its timer lets the texts go
};

} // namespace zelvo
