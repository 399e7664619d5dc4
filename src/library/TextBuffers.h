#pragma once

// Room for the large texts the library writes again and again: the stored list of subscriptions
// after each refresh of one of them, the cache record after each refresh of the lists. Such a text
// (several megabytes at 20,000 configs) is built in the memory of an earlier one that nobody holds
// any more rather than in fresh memory, which costs a page fault for every 4 KiB on its first use.
// The last few texts written are kept for that, and let go ten seconds after the last one. One
// pool serves the texts the library writes, another the downloaded texts it reads (so that a
// subscription's body never takes the memory the next write needs); both on the thread of the
// user interface.

#include <QByteArrayView>
#include <QString>
#include <memory>

namespace zelvo {

class TextBuffers : public std::enable_shared_from_this<TextBuffers>
{
public:
    static TextBuffers &shared();
    // The pool of downloaded texts.
    static TextBuffers &downloads();

    // The text of UTF-8 bytes, exactly as QString::fromUtf8 gives it (an initial byte order mark
    // dropped, each broken sequence a replacement character), built in the memory of a kept text
    // and kept for later ones.
    QString fromUtf8(QByteArrayView bytes);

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
