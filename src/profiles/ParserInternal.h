#pragma once

// Pieces of ConfigParser shared between its source files.

#include "profiles/JsonView.h"
#include "profiles/ProxyProfile.h"
#include "util/Json.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>

namespace zelvo::parser {

// The base64 reading of subscription bodies and VMess links: URL-safe letters accepted,
// whitespace anywhere removed, missing padding added; then strict UTF-8.
std::optional<QString> tryB64(QStringView text);
// The same, giving the well-formed UTF-8 bytes.
std::optional<QByteArray> tryB64Bytes(QStringView text);

// Transport kind: one of tcp, ws, grpc, http, httpupgrade, xhttp; anything else is tcp.
QString net(const std::optional<QString> &value);
// As net(), but a tcp transport with header type "http" is http.
QString netH(const std::optional<QString> &network, const std::optional<QString> &headerType);
// A comma-separated ALPN list: items trimmed, empty items dropped.
QStringList alpn(const std::optional<QString> &text);
// "host:port", "[v6]:port" or a bare host; the port is 51820 when missing or not an integer.
std::pair<QString, qint64> splitHostPort(QStringView text);

// The kind of share link a text starts with ("hy2://" is hysteria2, "wg://" is wireguard); nothing
// for other texts. Never raw.
std::optional<ProxyType> linkType(QStringView text);

// Reads a config text (trimmed) into p, a default profile; false when it is not a config, and p
// is then to be dropped.
bool parseTrimmedInto(const QString &text, ProxyProfile &p);

bool looksLikeJson(QStringView text);
// The text holds "://" somewhere.
bool containsSchemeSeparator(QStringView text);
bool looksLikeWgIni(QStringView text);

std::optional<ProxyProfile> parseWgIni(const QString &text);
// A JSON object of a document: a whole engine configuration, a v2ray outbound or an engine
// outbound; uri is the text the profile keeps.
std::optional<ProxyProfile> fromJsonObject(const JsonView &doc, JsonView::Index object, const QString &uri);
// The profiles of a JSON array of outbounds, each keeping its own compact JSON as uri; nothing
// when the document is no array. With maxProfiles >= 0 it stops after maxProfiles + 1.
std::optional<QList<ProxyProfile>> tryParseJsonList(const JsonView &doc, qsizetype maxProfiles = -1);

// JSON text to a value, keys in source order. Nothing for invalid JSON, for nesting deeper than
// the parser allows, and never an exception.
std::optional<OJson> decodeJson(QStringView text);
std::optional<OJson> decodeJson(const QByteArray &utf8);
// The text form of a JSON value: strings as they are, numbers and booleans as written, other
// arrays and objects as compact JSON; null and missing values are nothing.
std::optional<QString> textOf(const OJson *value);
// The member of an object, or null when the value is no object or has no such key.
const OJson *member(const OJson *object, const char *key);

// Calls fn(line) for every line of text, split at CR LF, LF or CR, until fn returns false.
template<typename Fn>
void forEachLine(QStringView text, Fn &&fn)
{
    qsizetype start = 0;
    const qsizetype n = text.size();
    if (!text.contains(u'\r')) {
        // The usual case, found with the vectorised search for one character.
        for (qsizetype end; (end = text.indexOf(u'\n', start)) >= 0; start = end + 1) {
            if (!fn(text.sliced(start, end - start)))
                return;
        }
        fn(text.sliced(start));
        return;
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c != '\n' && c != '\r')
            continue;
        if (!fn(text.sliced(start, i - start)))
            return;
        if (c == '\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    fn(text.sliced(start));
}

// Splits text into lines at CR LF, LF or CR.
QList<QStringView> splitLines(QStringView text);

} // namespace zelvo::parser
