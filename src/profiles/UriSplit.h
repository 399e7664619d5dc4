#pragma once

// A strict splitter for share links ("scheme://userinfo@host:port/path?query#fragment").
//
// The authority follows RFC 3986 to the letter: the user information and a registered host name
// may hold only unreserved characters, sub-delimiters and well-formed "%XX" escapes (plus ":" in
// the user information), an IP literal in brackets must be a valid IPv6 address (or an IPvFuture
// literal), and a port is decimal digits or nothing. Anything else rejects the link, where a
// tolerant URL parser would quietly escape or repair it. Path, query and fragment are taken as
// written, whatever they contain, and decoded only when read.

#include <QVarLengthArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace zelvo {

struct UriParts {
    QStringView scheme;
    QStringView userInfo; // as written, without the "@"
    bool hasUserInfo = false;
    QString host;         // letters lower-cased, an IPv6 literal without its brackets
    std::optional<qint64> port; // only when the link states one
    QStringView path;
    QStringView query;
    bool hasQuery = false;
    QStringView fragment;
    bool hasFragment = false;
};

// Splits text that starts with a scheme and "://". Nothing when the authority is not valid.
// The views point into text, which must outlive the result.
std::optional<UriParts> splitUri(QStringView text);

// The pairs of a query: split at "&", each item at its first "="; name and value form-decoded
// ("+" is a space). Items with an empty name are kept here; readers decide.
class QueryItems
{
public:
    explicit QueryItems(QStringView query);

    // The decoded value of the last item with this (decoded, case-sensitive) name.
    std::optional<QString> value(QStringView name) const;
    // True when value(name) equals one of the given texts exactly.
    bool isOneOf(QStringView name, std::initializer_list<QStringView> accepted) const;

    struct Item {
        QStringView name;
        QStringView value;
        bool nameEncoded; // name holds "%" or "+", so it is compared after decoding
    };
    const QVarLengthArray<Item, 16> &items() const { return m_items; }

private:
    QVarLengthArray<Item, 16> m_items;
};

} // namespace zelvo
