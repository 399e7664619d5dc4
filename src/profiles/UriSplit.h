#pragma once

// A strict splitter for share links ("scheme://userinfo@host:port/path?query#fragment").
//
// The authority follows RFC 3986 to the letter: the user information and a registered host name
// may hold only unreserved characters, sub-delimiters and well-formed "%XX" escapes (plus ":" in
// the user information), an IP literal in brackets must be a valid IPv6 address (or an IPvFuture
// literal), and a port is decimal digits or nothing. Anything else rejects the link, where a
// tolerant URL parser would quietly escape or repair it. Path, query and fragment are taken as
// written, whatever they contain, and decoded only when read.

#include <QHash>
#include <QList>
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
    // When the value is written exactly as same (no escapes), same itself is returned: a link
    // names its server again as TLS server name or Host header, and the copy is shared.
    std::optional<QString> value(QStringView name, const QString *same = nullptr) const;
    // True when value(name) equals one of the given texts exactly.
    bool isOneOf(QStringView name, std::initializer_list<QStringView> accepted) const;

    struct Item {
        QStringView name;
        QStringView value;
        bool nameEncoded; // name holds "%" or "+", so it is compared after decoding
    };
    // Calls fn(item) for every non-empty item of the query, repeats included, in order.
    template<typename Fn>
    static void forEach(QStringView query, Fn &&fn)
    {
        // One pass per item: its end, its first "=" and whether its name holds "%" or "+".
        const qsizetype n = query.size();
        qsizetype start = 0;
        while (start <= n) {
            qsizetype eq = -1;
            bool encoded = false;
            qsizetype end = start;
            for (; end < n; ++end) {
                const char16_t c = query[end].unicode();
                if (c == '&')
                    break;
                if (eq < 0) {
                    if (c == '=')
                        eq = end;
                    else if (c == '%' || c == '+')
                        encoded = true;
                }
            }
            if (end > start) {
                Item it;
                it.name = eq < 0 ? query.sliced(start, end - start) : query.sliced(start, eq - start);
                it.value = eq < 0 ? QStringView() : query.sliced(eq + 1, end - eq - 1);
                it.nameEncoded = encoded;
                fn(it);
            }
            start = end + 1;
        }
    }

private:
    // A link carries a handful of items, and walking them is cheapest. A query of thousands
    // (hostile or broken) would make every lookup walk all of them and keep every repeat, so
    // from this many on the items are kept one per name, the last, found through an index.
    static constexpr qsizetype kIndexFrom = 32;

    void addIndexed(const Item &it);
    const Item *lastNamed(QStringView name) const;

    QVarLengthArray<Item, 16> m_items;
    bool m_indexed = false;
    // Long queries only: decoded name to its item. Views point into the query or m_decodedNames.
    QHash<QStringView, qsizetype> m_lastByName;
    QList<QString> m_decodedNames;
};

} // namespace zelvo
