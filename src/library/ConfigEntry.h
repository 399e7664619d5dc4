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

// A list of configs that published states share. It is kept as a shallow tree of implicitly
// shared lists: leaves of up to 8 configs, and above them twigs, branches and trunks of up to 8
// parts each (4,096 configs to a trunk). Changing one config while another state still holds the
// list copies only the short path to it (the list of trunks, one trunk, one branch, one twig, one
// leaf), not every config: a ping result published into a group of 20,000 costs about what one
// into a group of 8 does. Every copy and release of a part counts references to what it holds,
// so the parts are kept small.
class ConfigList
{
public:
    static constexpr qsizetype kFan = 8;                 // configs per leaf, parts per level above
    static constexpr qsizetype kPerTwig = kFan * kFan;
    static constexpr qsizetype kPerBranch = kPerTwig * kFan;
    static constexpr qsizetype kPerTrunk = kPerBranch * kFan;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const PingedConfig &at(qsizetype i) const
    {
        return m_trunks.at(i / kPerTrunk)
            .at((i % kPerTrunk) / kPerBranch)
            .at((i % kPerBranch) / kPerTwig)
            .at((i % kPerTwig) / kFan)
            .at(i % kFan);
    }
    const PingedConfig &operator[](qsizetype i) const { return at(i); }
    // Copies only the path to i where another list shares it.
    PingedConfig &operator[](qsizetype i)
    {
        return m_trunks[i / kPerTrunk][(i % kPerTrunk) / kPerBranch][(i % kPerBranch) / kPerTwig][(i % kPerTwig) / kFan]
                       [i % kFan];
    }
    const PingedConfig &first() const { return at(0); }

    void append(PingedConfig config)
    {
        if (m_size % kPerTrunk == 0)
            m_trunks.append(Trunk());
        Trunk &trunk = m_trunks.last();
        if (m_size % kPerBranch == 0)
            trunk.append(Branch());
        Branch &branch = trunk.last();
        if (m_size % kPerTwig == 0)
            branch.append(Twig());
        Twig &twig = branch.last();
        if (m_size % kFan == 0) {
            twig.append(Leaf());
            twig.last().reserve(kFan);
        }
        twig.last().append(std::move(config));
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
        for (const Trunk &trunk : m_trunks) {
            for (const Branch &branch : trunk) {
                for (const Twig &twig : branch) {
                    for (const Leaf &leaf : twig)
                        out.append(leaf);
                }
            }
        }
        return out;
    }

    // Reading only: a loop never copies any part. Writes go through operator[].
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
    using Leaf = QList<PingedConfig>;
    using Twig = QList<Leaf>;
    using Branch = QList<Twig>;
    using Trunk = QList<Branch>;
    QList<Trunk> m_trunks;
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
