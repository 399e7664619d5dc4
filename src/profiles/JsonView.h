#pragma once

// A read-only JSON document laid over the text it was read from, for the parsers of outbounds,
// engine configurations and VMess payloads. It reads exactly the documents that the app's capped
// reader (util/JsonRead) reads from the UTF-8 form of the same text, with the same values: the
// same grammar, the same depth limit, the same numbers, a repeated key keeping its first place and
// its last value. Unlike that reader it builds no value tree: nodes are slices of the text, and a
// value becomes a QString, compact JSON or an ordered JSON value only when a parser asks for it.
// A config of a thousand outbounds is read once and each outbound's compact form is mostly a copy
// of its slice of the text.

#include "util/Json.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace zelvo::parser {

class JsonView
{
public:
    enum class Kind : quint8 { Null, False, True, Number, String, Array, Object };
    // A node of the document; the root is 0. kNone stands for a missing value, and every reader
    // below accepts it.
    using Index = qsizetype;
    static constexpr Index kNone = -1;

    // Nothing when the text is not a JSON document the capped reader would accept.
    static std::optional<JsonView> read(const QString &text);

    Index root() const { return 0; }
    Kind kind(Index i) const { return m_nodes[i].kind; }
    bool isObject(Index i) const { return i != kNone && kind(i) == Kind::Object; }
    bool isArray(Index i) const { return i != kNone && kind(i) == Kind::Array; }
    bool isString(Index i) const { return i != kNone && kind(i) == Kind::String; }
    bool isTrue(Index i) const { return i != kNone && kind(i) == Kind::True; }

    // The value of an object's member (the last one of a repeated key); kNone when i is no object
    // or has no such key.
    Index member(Index i, QLatin1StringView key) const;
    // member() for several keys in one walk over the object: values[k] for keys[k].
    void members(Index i, const QLatin1StringView *keys, qsizetype count, Index *values) const;
    // The items of an array, in order; empty for anything else.
    QList<Index> items(Index i) const;
    // The first item of an array; kNone for an empty array or anything else.
    Index firstItem(Index i) const { return isArray(i) && m_nodes[i].count > 0 ? i + 1 : kNone; }

    // The text form of a value, as parser::textOf gives it for the same value: strings as they
    // are (but for a byte order mark at the start, which the UTF-8 decoding of textOf drops), numbers and booleans as written by the JSON writer, arrays and objects as compact
    // JSON; nothing for null and kNone.
    // A string equal to same is returned as same, sharing its copy.
    std::optional<QString> text(Index i, const QString *same = nullptr) const;
    // Compact JSON of a value, byte for byte what dumpJson writes for it.
    QString dump(Index i) const;
    // The value as an ordered JSON value, keys in the order of the text.
    OJson toJson(Index i) const;

private:
    friend class JsonViewReader;

    struct Node {
        Kind kind = Kind::Null;
        // Strings: holds backslash escapes. Numbers: not a plain integer of at most 18 digits
        // (fractions, exponents, long integers and "-0" go through the JSON library's own
        // number reading). Containers: the slice is not already compact JSON.
        bool irregular = false;
        // Objects only: some key occurs more than once.
        bool repeatedKeys = false;
        qsizetype count = 0; // containers: members or items
        Index end = 0;       // the index after this node's subtree
        qsizetype begin = 0; // slice of the text: a string without its quotes, a number's token,
        qsizetype length = 0; // a container from its opening to its closing bracket
    };

    QStringView slice(const Node &n) const { return QStringView(m_text).sliced(n.begin, n.length); }
    QString stringOf(Index i) const; // a string node, escapes decoded
    std::string utf8Of(Index i) const; // the same as UTF-8
    bool hasRepeatedKeys(Index object) const;
    bool keyIs(Index keyNode, QLatin1StringView key) const;
    // An object's members as (key node, value node), a repeated key once, at its first place,
    // with its last value.
    QList<std::pair<Index, Index>> members(Index i) const;
    void dumpTo(Index i, QString &out) const;

    QString m_text;
    std::vector<Node> m_nodes;
};

} // namespace zelvo::parser
