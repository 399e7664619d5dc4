#pragma once

// The records of listed configs: one config with its display name, the same with its last
// latency, and the named groups in which the connect screen shows them.

#include <QList>
#include <QString>
#include <iterator>
#include <optional>

namespace zelvo {

// One config as listed: its display name and its text as stored (share link, JSON or INI).
struct ConfigEntry {
    QString remark;
    QString uri;

    ConfigEntry() = default;
    ConfigEntry(QString remark, QString uri)
        : remark(std::move(remark))
        , uri(std::move(uri))
    {
    }

    // The display name carried by a link: the part after the first "#", percent-decoded (the raw
    // part when it does not decode), when that "#" is not the last character; otherwise "config".
    static QString remarkFromUri(const QString &uri);

    friend bool operator==(const ConfigEntry &, const ConfigEntry &) = default;
};

// A listed config with its last latency. `ping` is absent when never measured or when the last
// attempt failed; `pinging` is true while a measurement is under way.
struct PingedConfig {
    ConfigEntry entry;
    std::optional<qint64> ping;
    bool pinging = false;

    friend bool operator==(const PingedConfig &, const PingedConfig &) = default;
};

// A list of configs that published states share. It is kept in blocks of up to 256, each an
// implicitly shared list, so changing one config while another state still holds the list copies
// that config's block and the short list of blocks, not every config: a ping result published
// into a group of 20,000 costs what one into a group of 256 does.
class ConfigList
{
public:
    static constexpr qsizetype kBlock = 256;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const PingedConfig &at(qsizetype i) const { return m_blocks.at(i / kBlock).at(i % kBlock); }
    const PingedConfig &operator[](qsizetype i) const { return at(i); }
    // Copies only the block of i when another list shares it.
    PingedConfig &operator[](qsizetype i) { return m_blocks[i / kBlock][i % kBlock]; }
    const PingedConfig &first() const { return at(0); }

    void append(PingedConfig config)
    {
        if (m_blocks.isEmpty() || m_blocks.constLast().size() == kBlock)
            m_blocks.append(QList<PingedConfig>());
        m_blocks.last().append(std::move(config));
        ++m_size;
    }
    void append(const ConfigList &other)
    {
        for (const PingedConfig &c : other)
            append(c);
    }

    QList<PingedConfig> toList() const
    {
        QList<PingedConfig> out;
        out.reserve(m_size);
        for (const QList<PingedConfig> &block : m_blocks)
            out.append(block);
        return out;
    }

    // Reading only: a loop never copies blocks. Writes go through operator[].
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PingedConfig;
        using difference_type = qsizetype;
        using pointer = const PingedConfig *;
        using reference = const PingedConfig &;

        const_iterator() = default;
        const_iterator(const ConfigList *list, qsizetype i) : m_list(list), m_i(i) {}
        reference operator*() const { return m_list->at(m_i); }
        pointer operator->() const { return &m_list->at(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_i;
            return before;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_i == b.m_i; }

    private:
        const ConfigList *m_list = nullptr;
        qsizetype m_i = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

    friend bool operator==(const ConfigList &a, const ConfigList &b)
    {
        if (a.m_size != b.m_size)
            return false;
        for (qsizetype i = 0; i < a.m_size; ++i) {
            if (!(a.at(i) == b.at(i)))
                return false;
        }
        return true;
    }

private:
    QList<QList<PingedConfig>> m_blocks;
    qsizetype m_size = 0;
};

enum class GroupKind { customSub, imported, free };

// "customSub", "imported", "free" (the JSON form), and "GroupKind.free" (the text form).
QString groupKindName(GroupKind kind);
QString toString(GroupKind kind);
std::optional<GroupKind> groupKindFromName(const QString &name);

struct ConfigGroup {
    QString id; // "sub_" + the subscription id
    QString name;
    std::optional<QString> subtitle;
    std::optional<double> usedFraction; // 0..1
    std::optional<QString> remainingLabel;
    GroupKind kind = GroupKind::customSub;
    ConfigList configs;

    friend bool operator==(const ConfigGroup &, const ConfigGroup &) = default;
};

} // namespace zelvo
