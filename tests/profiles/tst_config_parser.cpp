/*
 * Runs the profile readers over tables of share links, JSON texts, WireGuard INI texts and
 * subscription bodies, and checks what comes out. Each slot ending in _data fills rows, and the
 * slot of the same name fetches one row, passes its text to ConfigParser or one of its helpers and
 * compares the result. Profiles are mostly turned into JSON or a short line of text first, so that
 * one comparison covers several fields and a failure shows both sides. The test class has no data
 * members, so rows pass nothing to each other through it. Expected whole profiles come from files
 * in the golden directory, and JsonView is measured against the capped reader instead of fixed
 * answers.
 */
#include "profiles/ConfigParser.h"
#include "profiles/JsonView.h"
#include "profiles/ParserInternal.h"
#include "profiles/TextRules.h"
#include "util/JsonRead.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

using namespace zelvo;

namespace {

// Base64 output is plain ASCII, so the Latin-1 conversion loses nothing. The options let a row ask
// for the URL-safe alphabet or for no trailing padding.
QString b64(const QByteArray &text, QByteArray::Base64Options options = QByteArray::Base64Encoding)
{
    return QString::fromLatin1(text.toBase64(options));
}

// One field of a parsed profile as compact JSON ("null" when the text gives no profile).
QString field(const QString &text, const char *name)
{
    const std::optional<ProxyProfile> p = ConfigParser::parse(text);
    // A field without a value also prints as null, as in the row where PATH does not match path.
    // Links that must give no profile at all therefore have their own table in rejected_data.
    return p ? dumpJson(profileToJson(*p)[name]) : QStringLiteral("null");
}

// The profile without its uri, for comparing two spellings of one config.
OJson withoutUri(const std::optional<ProxyProfile> &p)
{
    // A rejected text becomes JSON null, which differs from any profile object, so a comparison
    // with a parsed profile fails instead of dereferencing an empty optional.
    if (!p)
        return nullptr;
    OJson j = profileToJson(*p);
    // The uri field holds the text the profile was read from, so two spellings would differ there
    // even when every setting agrees.
    j.erase("uri");
    return j;
}

// Values equal with the same JSON types throughout (1 as unsigned is not 1 as signed).
bool sameTyped(const OJson &a, const OJson &b)
{
    // The type check is needed because the JSON library's == treats 1, unsigned 1 and 1.0 as
    // equal. The size check lets the loops below walk both values while testing only the end of a.
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    if (a.is_object()) {
        // Members are compared in step, so their order counts: {"a":1,"b":2} and {"b":2,"a":1}
        // differ at the first key.
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            if (i.key() != j.key() || !sameTyped(i.value(), j.value()))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (!sameTyped(a[k], b[k]))
                return false;
        }
        return true;
    }
    // Just scalars get here, already known to have the same type, so == now compares the plain
    // value.
    return a == b;
}

// A file that can't be opened reads as empty text. For a missing expected file, golden() then
// stops at its has_value check, since empty text is not JSON.
QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. A slot named X_data is not a test itself: it builds the table for X, which then runs once
// per row. A new table must therefore be declared here with exactly that suffix. The last two
// slots have no table and run once each.
class ConfigParserTest : public QObject
{
    Q_OBJECT

private slots:
    void golden_data();
    void golden();
    void linkField_data();
    void linkField();
    void rejected_data();
    void rejected();
    void sameProfile_data();
    void sameProfile();
    void strictWhereQUrlRepairs_data();
    void strictWhereQUrlRepairs();
    void integerRule_data();
    void integerRule();
    void json_data();
    void json();
    void wireguardIni_data();
    void wireguardIni();
    void subscription_data();
    void subscription();
    void connKey_data();
    void connKey();
    void estimatedPing_data();
    void estimatedPing();
    void infoUri_data();
    void infoUri();
    void jsonViewAgreesWithCappedReader_data();
    void jsonViewAgreesWithCappedReader();
    void percentDecoding_data();
    void percentDecoding();
    void memoTablesStayBounded();
    void longInputs();
};

// Whole profiles: golden/NAME.in parsed (NAME.list.in as a subscription) equals NAME.json,
// key order included.
void ConfigParserTest::golden_data()
{
    QTest::addColumn<QString>("input");
    // The macro must expand to a quoted string, because QStringLiteral accepts nothing else. The
    // build supplies it.
    const QDir dir(QStringLiteral(ZELVO_GOLDEN_DIR));
    const QStringList inputs = dir.entryList({QStringLiteral("*.in")}, QDir::Files, QDir::Name);
    // A missing or wrong directory lists as empty. The lower bound turns that into a failure here,
    // so the golden check can't quietly run on too few files.
    QVERIFY(inputs.size() >= 10);
    for (const QString &in : inputs)
        QTest::newRow(qPrintable(in)) << dir.filePath(in);
}

void ConfigParserTest::golden()
{
    QFETCH(QString, input);
    const QString text = readFile(input);
    OJson actual;
    // The longer suffix picks the subscription reader, whose result is an array of profiles. Every
    // other input is read as one profile.
    if (input.endsWith(u".list.in")) {
        actual = OJson::array();
        for (const ProxyProfile &p : ConfigParser::parseSubscription(text))
            actual.push_back(profileToJson(p));
    } else {
        const std::optional<ProxyProfile> p = ConfigParser::parse(text);
        // Rejection is written as JSON null, so a golden file can also state that an input gives
        // no profile.
        actual = p ? profileToJson(*p) : OJson(nullptr);
    }
    // Chopping three characters removes ".in", so a.in pairs with a.json and a.list.in with
    // a.list.json.
    const std::optional<OJson> expected = zelvo::parseJson(readFile(input.chopped(3) + QStringLiteral(".json")));
    QVERIFY(expected.has_value());
    // The comparison is on dumped text, which makes key order count. The indent of 1 puts each
    // member on its own line, so a mismatch is easier to find.
    QCOMPARE(QString::fromStdString(actual.dump(1)), QString::fromStdString(expected->dump(1)));
}

// Single fields of share links, one edge case a row: "field" compared as compact JSON.
void ConfigParserTest::linkField_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Expected values are JSON, so strings carry their quotes. That keeps an empty value, written
    // as two quotes, apart from no value, written as null.
    auto row = [](const char *tag, const QString &link, const char *name, const char *expected) {
        QTest::newRow(tag) << link << QString::fromLatin1(name) << QString::fromUtf8(expected);
    };
    // The prefix ends with the question mark so that a row can append its query directly. The port
    // is stated, so the default plays no part in these rows.
    const QString v = QStringLiteral("vless://id@h.example:1?");
    // URI rules
    row("spaces around are trimmed", QStringLiteral("  \tvless://id@h.example:1#n \n"), "uri", R"("vless://id@h.example:1#n")");
    row("host lower-cased", QStringLiteral("vless://id@MiXeD.Example:1"), "server", R"("mixed.example")");
    // Brackets are removed and the hex digits lower-cased for this scheme. The ss row further down
    // keeps its brackets.
    row("ipv6 without brackets", QStringLiteral("vless://id@[FE80::1]:2"), "server", R"("fe80::1")");
    row("default port 443", QStringLiteral("vless://id@h.example"), "port", "443");
    row("empty port is no port", QStringLiteral("vless://id@h.example:"), "port", "443");
    // An empty host is accepted and gives an empty server, so code that uses a profile can't take
    // a server name for granted.
    row("no host still a profile", QStringLiteral("vless://id@:8443?security=tls"), "server", R"("")");
    // In user info only the percent escape is decoded: a+b%20c gives "a+b c". In a query, as the
    // next row shows, the plus itself becomes a space.
    row("user info keeps plus", QStringLiteral("trojan://a+b%20c@h"), "password", R"("a+b c")");
    row("query plus is space", v + QStringLiteral("path=%2Fa+b"), "path", R"("/a b")");
    row("last repeat wins", v + QStringLiteral("path=/1&path=/2"), "path", R"("/2")");
    // An item without an equals sign counts as present with an empty value, which is different
    // from the null of a missing item.
    row("missing = gives empty value", v + QStringLiteral("path&x=1"), "path", R"("")");
    row("empty name skipped", v + QStringLiteral("=x&path=/p"), "path", R"("/p")");
    row("encoded query name", v + QStringLiteral("pa%74h=/enc"), "path", R"("/enc")");
    row("query names case-sensitive", v + QStringLiteral("PATH=/p"), "path", "null");
    // Queries with many items are looked up through an index: the same rules must hold.
    const QString many = QStringLiteral("x=1&").repeated(40);
    // The forty filler items put this query on the indexed path. Both path and pa%74h decode to
    // the same name, so the later value /2 must win, which means the index has to use decoded
    // names.
    row("long query, last repeat wins", v + many + QStringLiteral("path=/1&pa%74h=/2"), "path", R"("/2")");
    // The mirror case puts the encoded name first and the plain one last. The result is still /2,
    // so position decides and not the spelling.
    row("long query, encoded name early", v + QStringLiteral("pa%74h=/1&") + many + QStringLiteral("path=/2"), "path", R"("/2")");
    row("long query, empty name skipped", v + QStringLiteral("path=/p&") + many + QStringLiteral("=x"), "path", R"("/p")");
    row("long query, name absent", v + many, "path", "null");
    // Since zz is not a hex pair, the text stays as written. The same escape in user info makes
    // the whole link invalid, as rejected_data checks.
    row("malformed escape kept", v + QStringLiteral("path=%zz"), "path", R"("%zz")");
    // The fragment follows the user info rule: %20 becomes a space and the plus stays.
    row("name from fragment", v + QStringLiteral("#a%20b+c"), "name", R"("a b+c")");
    row("name falls back to host", QStringLiteral("vless://id@H.example"), "name", R"("h.example")");
    // VLESS
    row("reality fills keys", v + QStringLiteral("security=reality&pbk=K&sid=S"), "publicKey", R"("K")");
    // The value of security is matched without regard to case, unlike the scheme and the query
    // names.
    row("reality is tls", v + QStringLiteral("security=REALITY&pbk=K"), "tls", "true");
    // The public key is read for reality alone. With plain tls the pbk item is present in the link
    // but the field stays empty.
    row("tls ignores pbk", v + QStringLiteral("security=tls&pbk=K"), "publicKey", "null");
    row("xtls is tls", v + QStringLiteral("security=xtls"), "tls", "true");
    row("no security no tls", v + QStringLiteral("sni=x"), "tls", "false");
    // This network comes from two items together: type=tcp with a header type of http, in any
    // case, is reported as http.
    row("tcp with http header", v + QStringLiteral("type=tcp&headerType=HTTP"), "network", R"("http")");
    row("h2 becomes tcp", v + QStringLiteral("type=h2"), "network", R"("tcp")");
    row("type upper-case", v + QStringLiteral("type=WS"), "network", R"("ws")");
    // An sni that is present but empty stops the fallback to host. The next row leaves sni out,
    // and there host is used.
    row("empty sni kept", v + QStringLiteral("sni=&host=h2.example"), "sni", R"("")");
    row("missing sni uses host", v + QStringLiteral("host=h2.example"), "sni", R"("h2.example")");
    // After decoding and splitting, the items are h2, a blank, http/1.1 and h2. The blank one
    // trims to nothing and is dropped, while the repeated h2 stays, so this is no removal of
    // duplicates.
    row("alpn trimmed and compacted", v + QStringLiteral("alpn=h2,%20,http/1.1,h2"), "alpn", R"(["h2","http/1.1","h2"])");
    row("allowInsecure true", v + QStringLiteral("allowInsecure=true"), "allowInsecure", "true");
    row("allowInsecure is exact", v + QStringLiteral("allowInsecure=TRUE"), "allowInsecure", "false");
    row("flow never absent", v, "flow", R"("")");
    // Trojan
    row("trojan tls by default", QStringLiteral("trojan://p@h"), "tls", "true");
    // For trojan, TLS is on unless security says none, in any case. For vless it is off unless
    // security asks for it.
    row("trojan security none", QStringLiteral("trojan://p@h?security=None"), "tls", "false");
    row("trojan reality is tls only", QStringLiteral("trojan://p@h?security=reality&pbk=K"), "publicKey", "null");
    // VMess
    const QByteArray vm = R"({"add":"v.example","port":"x443","aid":"7","ps":"","net":"grpc","path":"svc","scy":"zero"})";
    row("vmess port not a number", QStringLiteral("vmess://") + b64(vm), "port", "443");
    // In this object aid is text. A later row gives it as a JSON number, and both kinds must be
    // read.
    row("vmess aid", QStringLiteral("vmess://") + b64(vm), "alterId", "7");
    // With net set to grpc, the path member supplies the service name instead of a path.
    row("vmess grpc service from path", QStringLiteral("vmess://") + b64(vm), "serviceName", R"("svc")");
    // An empty ps counts as missing, so the name falls back to the server address.
    row("vmess empty ps uses server", QStringLiteral("vmess://") + b64(vm), "name", R"("v.example")");
    row("vmess cipher given", QStringLiteral("vmess://") + b64(vm), "cipher", R"("zero")");
    row("vmess numeric aid", QStringLiteral("vmess://") + b64(R"({"add":"a","aid":3,"port":8080})"), "alterId", "3");
    row("vmess numeric port", QStringLiteral("vmess://") + b64(R"({"add":"a","port":8080})"), "port", "8080");
    row("vmess no add", QStringLiteral("vmess://") + b64(R"({"port":1})"), "server", R"("")");
    // Shadowsocks
    row("ss plain user info", QStringLiteral("ss://aes-128-gcm:p%40w@h:1"), "password", R"("p@w")");
    // Shadowsocks keeps the brackets in the server, unlike the vless row above. The bracketed
    // loopback row in infoUri_data depends on this.
    row("ss ipv6 keeps brackets", QStringLiteral("ss://") + b64("aes-128-gcm:pw") + QStringLiteral("@[::1]:8388"), "server", R"("[::1]")");
    // Shadowsocks ports accept the hex form: 0x50 is 5 * 16 = 80. A trojan link with a hex port is
    // rejected.
    row("ss hex port", QStringLiteral("ss://") + b64("m:p") + QStringLiteral("@h:0x50"), "port", "80");
    row("ss ignores query", QStringLiteral("ss://") + b64("m:p") + QStringLiteral("@h:1?type=ws&security=tls"), "network", R"("tcp")");
    row("ss no tls", QStringLiteral("ss://") + b64("m:p") + QStringLiteral("@h:1?security=tls"), "tls", "false");
    // Hysteria2, TUIC, AnyTLS
    row("hy2 tls without parameters", QStringLiteral("hy2://a@h"), "tls", "true");
    // Here peer names the TLS server. In WireGuard links the same query name carries the peer's
    // public key.
    row("hy2 sni from peer", QStringLiteral("hysteria2://a@h?peer=p"), "sni", R"("p")");
    row("hy2 obfs not read", QStringLiteral("hysteria2://a@h?obfs=salamander"), "obfsPassword", "null");
    // A value that is not a number drops just this field, and the link still parses.
    row("hy2 bad upmbps", QStringLiteral("hysteria2://a@h?upmbps=fast"), "upMbps", "null");
    // Without a colon the whole user info is the uuid, and the password is an empty string, not
    // null.
    row("tuic without colon", QStringLiteral("tuic://only-uuid@h"), "password", R"("")");
    // Each scheme has its own set of names for this switch. For tuic, allow_insecure=true works
    // and insecure=true does not, so the names can't be merged into one shared list without
    // changing these results.
    row("tuic allow_insecure true", QStringLiteral("tuic://u:p@h?allow_insecure=true"), "allowInsecure", "true");
    row("tuic insecure true not read", QStringLiteral("tuic://u:p@h?insecure=true"), "allowInsecure", "false");
    row("anytls tls", QStringLiteral("anytls://p@h"), "tls", "true");
    row("anytls allowInsecure true not read", QStringLiteral("anytls://p@h?allowInsecure=true"), "allowInsecure", "false");
    // WireGuard links
    row("wg default port", QStringLiteral("wg://k@h"), "port", "51820");
    // In a link, an item that is not a number becomes 0 and keeps its place, so 1,2,x gives three
    // numbers. The INI reader drops such an item instead, as "reserved word dropped" shows.
    row("wg reserved word is 0", QStringLiteral("wg://k@h?reserved=1,2,x"), "reserved", "[1,2,0]");
    // There is no @ here, so h is the host and the key must come from the query. When both are
    // given, the next row lets the user info win.
    row("wg key from query", QStringLiteral("wg://h?privatekey=PK"), "privateKey", R"("PK")");
    row("wg user info wins", QStringLiteral("wg://UK@h?privatekey=PK"), "privateKey", R"("UK")");
    row("wg peer fallback", QStringLiteral("wg://k@h?peer=PP"), "peerPublicKey", R"("PP")");
    // Empty items are dropped but spaces are kept, so a,,%20b gives "a" and " b". The alpn list
    // above trims its items.
    row("wg addresses untrimmed", QStringLiteral("wg://k@h?address=a,,%20b"), "addresses", R"(["a"," b"])");
    row("wg bad mtu absent", QStringLiteral("wg://k@h?mtu=big"), "mtu", "null");
}

void ConfigParserTest::linkField()
{
    QFETCH(QString, link);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The temporary byte array lives until the end of the full expression, so the pointer passed
    // to field() stays valid for the whole call.
    QCOMPARE(field(link, name.toLatin1().constData()), expected);
}

void ConfigParserTest::rejected_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    // The scheme is matched with its case, so capitals make it unknown. The subscription table
    // relies on this for its dropped VLESS line.
    QTest::newRow("scheme in capitals") << QStringLiteral("VLESS://id@h:1");
    QTest::newRow("unknown scheme") << QStringLiteral("socks://h:1");
    // The port must be digits to its end. Reading the leading 44 and ignoring the rest would
    // connect to the wrong port.
    QTest::newRow("port not decimal") << QStringLiteral("vless://id@h:44a3");
    QTest::newRow("port hex") << QStringLiteral("trojan://p@h:0x1bb");
    QTest::newRow("space in host") << QStringLiteral("vless://id@ex ample.com:443");
    QTest::newRow("bracket in host") << QStringLiteral("vless://id@ex[a]mple.com");
    QTest::newRow("bad ipv6") << QStringLiteral("vless://id@[fe80::1::2]:1");
    QTest::newRow("unclosed ipv6") << QStringLiteral("vless://id@[fe80::1:1");
    QTest::newRow("space in user info") << QStringLiteral("trojan://pass word@h");
    QTest::newRow("bad escape in user info") << QStringLiteral("trojan://p%zz@h");
    QTest::newRow("vmess not base64") << QStringLiteral("vmess://***");
    QTest::newRow("vmess not an object") << QStringLiteral("vmess://") + b64("[1,2]");
    // The byte 0xFF can't occur in UTF-8, so the decoded text is refused as a whole instead of
    // getting a replacement character in the name.
    QTest::newRow("vmess not utf-8") << QStringLiteral("vmess://") + b64("{\"ps\":\"\xff\"}");
    QTest::newRow("vmess impossible length") << QStringLiteral("vmess://eyJhIjoxfQ=X");
    // A colon must separate the method from the password. Without one, the user info can't be
    // split.
    QTest::newRow("ss no colon") << QStringLiteral("ss://") + b64("methodonly") + QStringLiteral("@h:1");
    QTest::newRow("ss old form no at") << QStringLiteral("ss://") + b64("m:p-h:1");
    // Shadowsocks has no default port, whereas a vless link without one gets 443.
    QTest::newRow("ss no port") << QStringLiteral("ss://") + b64("m:p") + QStringLiteral("@h");
    QTest::newRow("ss port word") << QStringLiteral("ss://") + b64("m:p") + QStringLiteral("@h:http");
    // E0 starts a three-byte UTF-8 sequence and only one more byte follows. A bad name is enough
    // to reject an ss link.
    QTest::newRow("ss bad name escape") << QStringLiteral("ss://") + b64("m:p") + QStringLiteral("@h:1#%E0%A4");
    QTest::newRow("plain words") << QStringLiteral("hello world");
    // parse() gives at most one profile and doesn't take an array. Arrays belong to
    // parseSubscription, whose table reads them item by item.
    QTest::newRow("json array") << QStringLiteral("[{\"type\":\"vless\"}]");
    QTest::newRow("bad json") << QStringLiteral("{\"type\":");
}

void ConfigParserTest::rejected()
{
    QFETCH(QString, text);
    QVERIFY(!ConfigParser::parse(text).has_value());
}

// Two spellings of one config give the same profile apart from uri.
void ConfigParserTest::sameProfile_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    const QByteArray vm = R"({"v":"2","ps":"név ✓","add":"v.example","port":"443","id":"u","net":"ws","path":"/?q=1","tls":"tls"})";
    const QString std64 = b64(vm);
    QString broken = std64;
    broken.insert(10, u"\r\n");
    // The second position counts the two characters already put in, so this break falls before
    // character 28 of the original text. Together the breaks cover CR, LF, space and tab inside
    // the encoded data.
    broken.insert(30, u" \n\t");
    QTest::newRow("vmess url-safe unpadded")
        << QStringLiteral("vmess://") + std64
        << QStringLiteral("vmess://") + b64(vm, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QTest::newRow("vmess line-broken") << QStringLiteral("vmess://") + std64 << QStringLiteral("vmess://") + broken;
    // The old form encodes method, password, host and port as one text, while the other encodes
    // only the user info. The colon inside pa:ss makes both forms cut the method off at the same
    // colon.
    QTest::newRow("ss old form and SIP002")
        << QStringLiteral("ss://") + b64("aes-256-gcm:pa:ss@198.51.100.1:8388") + QStringLiteral("#My%20Server")
        << QStringLiteral("ss://") + b64("aes-256-gcm:pa:ss", QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
               + QStringLiteral("@198.51.100.1:8388#My%20Server");
    QTest::newRow("ss SIP002 base64 and plain user info")
        << QStringLiteral("ss://") + b64("chacha20-ietf-poly1305:pw") + QStringLiteral("@h:1#n")
        << QStringLiteral("ss://chacha20-ietf-poly1305:pw@h:1#n");
    // Both the slash after the port and the plugin query must be ignored. Otherwise the port would
    // not be a number or the profiles would differ.
    QTest::newRow("ss plugin ignored")
        << QStringLiteral("ss://") + b64("m:p") + QStringLiteral("@h:8388#n")
        << QStringLiteral("ss://") + b64("m:p") + QStringLiteral("@h:8388/?plugin=v2ray-plugin%3Bmode%3Dwebsocket#n");
    QTest::newRow("hy2 and hysteria2")
        << QStringLiteral("hy2://pw@h.example:443?sni=s&obfs-password=o&upmbps=10#n")
        << QStringLiteral("hysteria2://pw@h.example:443?sni=s&obfs-password=o&upmbps=10#n");
    QTest::newRow("wireguard and wg")
        << QStringLiteral("wg://k@h?reserved=1,2,3") << QStringLiteral("wireguard://k@h?reserved=1,2,3");
}

void ConfigParserTest::sameProfile()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    const std::optional<ProxyProfile> pa = ConfigParser::parse(a);
    // The first spelling must parse before the comparison. Two rejected texts would both become
    // null in withoutUri and compare as equal.
    QVERIFY(pa.has_value());
    QCOMPARE(QString::fromStdString(withoutUri(ConfigParser::parse(b)).dump()),
             QString::fromStdString(withoutUri(pa).dump()));
}

// Links a tolerant URL parser repairs and accepts, which the share-link rules reject.
void ConfigParserTest::strictWhereQUrlRepairs_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("non-ascii host") << QStringLiteral("vless://id@b\u00fccher.example:443");
    QTest::newRow("stray percent in user info") << QStringLiteral("trojan://100%@h.example:443");
    QTest::newRow("space in user info") << QStringLiteral("trojan://pass word@h.example:443");
    QTest::newRow("brace in user info") << QStringLiteral("anytls://{pw}@h.example:443");
}

void ConfigParserTest::strictWhereQUrlRepairs()
{
    QFETCH(QString, link);
    // This first check keeps the row meaningful: it shows that the link is one QUrl accepts, so
    // the refusal below comes from the stricter rules and not from text no parser would read.
    QVERIFY2(QUrl(link, QUrl::TolerantMode).isValid(), "QUrl's tolerant mode accepts it");
    QVERIFY(!ConfigParser::parse(link).has_value());
}

void ConfigParserTest::integerRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<bool>("valid");
    QTest::newRow("decimal") << QStringLiteral("443") << qint64(443) << true;
    // White space around the number and a leading plus are allowed. White space inside it is not,
    // as the "4 43" row shows.
    QTest::newRow("whitespace and sign") << QStringLiteral(" \t+80\n") << qint64(80) << true;
    QTest::newRow("negative") << QStringLiteral("-5") << qint64(-5) << true;
    // The prefix selects base 16, and the digits may be capitals: 1 * 256 + 11 * 16 + 11 = 443.
    // Without the prefix, 1bb is no number at all.
    QTest::newRow("hex") << QStringLiteral("0x1BB") << qint64(443) << true;
    QTest::newRow("signed hex") << QStringLiteral("-0x10") << qint64(-16) << true;
    QTest::newRow("bare 0x") << QStringLiteral("0x") << qint64(0) << false;
    QTest::newRow("empty") << QString() << qint64(0) << false;
    QTest::newRow("sign only") << QStringLiteral("-") << qint64(0) << false;
    QTest::newRow("inner space") << QStringLiteral("4 43") << qint64(0) << false;
    QTest::newRow("decimal point") << QStringLiteral("443.0") << qint64(0) << false;
    QTest::newRow("hex without prefix") << QStringLiteral("1bb") << qint64(0) << false;
    QTest::newRow("largest") << QStringLiteral("9223372036854775807") << std::numeric_limits<qint64>::max() << true;
    // The magnitude of the smallest value is one more than the largest qint64, so reading the
    // digits as a positive qint64 and negating afterwards would refuse it. The next row has the
    // same digits without the minus and must fail, not wrap.
    QTest::newRow("smallest") << QStringLiteral("-9223372036854775808") << std::numeric_limits<qint64>::min() << true;
    QTest::newRow("too large") << QStringLiteral("9223372036854775808") << qint64(0) << false;
}

void ConfigParserTest::integerRule()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QFETCH(bool, valid);
    const std::optional<qint64> v = parseIntText(text);
    QCOMPARE(v.has_value(), valid);
    // Rows marked invalid carry a placeholder 0 that is not compared. Reading *v is allowed here
    // because the check above returns when v is unexpectedly empty.
    if (valid)
        QCOMPARE(*v, expected);
}

// JSON texts: "expected" is a few fields of the profile ("null" for none).
void ConfigParserTest::json_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Expected text is type, name, server and port, separated by single spaces. An empty server
    // leaves two spaces in a row, as in "raw imported  443".
    auto row = [](const char *tag, const char *text, const char *expected) {
        QTest::newRow(tag) << QString::fromUtf8(text) << QString::fromUtf8(expected);
    };
    row("engine outbound named by tag", R"({"type":"vless","tag":"t","server":"s","server_port":8443})",
        R"(raw t s 8443)");
    // Port 0 counts as not given and becomes 443.
    row("engine outbound port 0", R"({"type":"vless","server":"s","server_port":0})", R"(raw s s 443)");
    // A port may also be text, and it then follows the rule of parseIntText: the spaces are
    // ignored and 0x50 is 80.
    row("engine outbound port text", R"({"type":"vless","server":"s","server_port":" 0x50 "})", R"(raw s s 80)");
    // The name comes from the tag, then the server, then the word imported. An empty tag is passed
    // over like a missing one, as the next row checks.
    row("engine outbound without tag or server", R"({"type":"vless"})", R"(raw imported  443)");
    row("engine outbound empty tag", R"({"type":"vless","tag":"","server":"s"})", R"(raw s s 443)");
    // Inside an outbounds list the entries are recognised by type. An entry with protocol is
    // accepted when it stands alone, as in "v2ray vmess", but not here.
    row("v2ray config gives nothing", R"({"outbounds":[{"protocol":"vless","settings":{}}]})", "null");
    // The urltest, block and dns entries are passed over until the first proxy. An engine outbound
    // keeps the type raw whatever its own type says, even for wireguard.
    row("config skips non-proxies",
        R"({"outbounds":[{"type":"urltest"},{"type":"block"},{"type":"dns"},{"type":"wireguard","tag":"w","server":"x"}]})",
        R"(raw w x 443)");
    row("v2ray vmess", R"({"protocol":"vmess","tag":"vm","settings":{"vnext":[{"address":"a","port":1,"users":[{"id":"u","alterId":"2","security":"aes-128-gcm"}]}]}})",
        R"(vmess vm a 1)");
    // Settings may lack the server list: the result is a profile with an empty server and port
    // 443. When settings itself is missing, as in "protocol without settings", there is no
    // profile.
    row("v2ray without vnext", R"({"protocol":"vless","settings":{}})", R"(vless imported  443)");
    // Shadowsocks takes its server from settings.servers, where vmess uses settings.vnext. The
    // port is text here and is still read as a number.
    row("v2ray shadowsocks", R"({"protocol":"shadowsocks","settings":{"servers":[{"address":"ss","port":"8388","method":"m","password":"p"}]}})",
        R"(shadowsocks ss ss 8388)");
    row("v2ray unknown protocol", R"({"protocol":"socks","settings":{"servers":[{"address":"a"}]}})", "null");
    row("protocol without settings", R"({"protocol":"vless"})", "null");
    row("scalar", "42", "null");
    row("too deep", "{\"a\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]],\"type\":\"vless\"}",
        "null");
}

void ConfigParserTest::json()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<ProxyProfile> p = ConfigParser::parse(text);
    // The three strings go in with one arg() call, which fills %1 to %3 together, so a marker
    // inside the name would not be replaced by the server. The port then fills %4.
    const QString actual = p ? QStringLiteral("%1 %2 %3 %4").arg(proxyTypeName(p->type), p->name, p->server).arg(p->port)
                             : QStringLiteral("null");
    QCOMPARE(actual, expected);
}

void ConfigParserTest::wireguardIni_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // server port reserved hasName name, or null
    // The text ends inside the [Peer] section, so a row can append an Endpoint or further peer
    // keys straight away. Expected text is server, port, reserved, whether a name was given, and
    // the name.
    const QString body = QStringLiteral("[Interface]\nPrivateKey = k\n[Peer]\nPublicKey = p\n");
    QTest::newRow("minimal, name from host") << body + QStringLiteral("Endpoint = h.example:51821") << QStringLiteral("h.example 51821 [] false h.example");
    // CRLF and a lone CR both end a line. If the lone CR did not, the [Peer] header would become
    // part of the private key.
    QTest::newRow("crlf and cr line ends")
        << QStringLiteral("[Interface]\r\nPrivateKey = k\r[Peer]\r\nPublicKey = p\rEndpoint = h:1") << QStringLiteral("h 1 [] false h");
    // A name found in a comment sets the flag to true. Without one, the name is the server and the
    // flag is false, as in the other rows.
    QTest::newRow("remark comment") << QStringLiteral(";remark: Office\n") + body + QStringLiteral("Endpoint = h:1") << QStringLiteral("h 1 [] true Office");
    QTest::newRow("first name comment wins")
        << QStringLiteral("# title=A\n# name=B\n") + body + QStringLiteral("Endpoint = h:1") << QStringLiteral("h 1 [] true A");
    // The word before the equals sign must match in full, so names is not taken for name.
    QTest::newRow("not a name comment") << QStringLiteral("# names = x\n") + body + QStringLiteral("Endpoint = h:1") << QStringLiteral("h 1 [] false h");
    QTest::newRow("endpoint without port") << body + QStringLiteral("Endpoint = h") << QStringLiteral("h 51820 [] false h");
    // A port that can't be read falls back to 51820 here, whereas a bad port in a share link
    // rejects the link.
    QTest::newRow("endpoint bad port") << body + QStringLiteral("Endpoint = h:x") << QStringLiteral("h 51820 [] false h");
    QTest::newRow("ipv6 endpoint") << body + QStringLiteral("Endpoint = [fd::1]:7") << QStringLiteral("fd::1 7 [] false fd::1");
    // Three zeros must stay in the list, because an empty list stands for a text that has no
    // Reserved key.
    QTest::newRow("reserved zeros kept") << body + QStringLiteral("Endpoint = h:1\nReserved = 0, 0, 0") << QStringLiteral("h 1 [0,0,0] false h");
    QTest::newRow("reserved empty item dropped") << body + QStringLiteral("Endpoint = h:1\nReserved = 1,,2") << QStringLiteral("h 1 [1,2] false h");
    QTest::newRow("reserved word dropped") << body + QStringLiteral("Endpoint = h:1\nReserved = 1,x,2") << QStringLiteral("h 1 [1,2] false h");
    // A later [Peer] section overwrites the values of the earlier one, so two peers still give one
    // profile with the server b.
    QTest::newRow("last peer wins")
        << body + QStringLiteral("Endpoint = a:1\n[Peer]\nPublicKey = q\nEndpoint = b:2") << QStringLiteral("b 2 [] false b");
    QTest::newRow("no endpoint") << body << QStringLiteral("null");
    QTest::newRow("no private key") << QStringLiteral("[Interface]\nAddress = a\n[Peer]\nPublicKey = p\nEndpoint = h:1") << QStringLiteral("null");
    QTest::newRow("no public key") << QStringLiteral("[Interface]\nPrivateKey = k\n[Peer]\nEndpoint = h:1") << QStringLiteral("null");
    // Keys count only in their own section. The values here are complete, but they stand under
    // [Other], so nothing is found.
    QTest::newRow("keys in other section") << QStringLiteral("[Interface]\n[Peer]\n[Other]\nPrivateKey = k\nPublicKey = p\nEndpoint = h:1") << QStringLiteral("null");
    // A colon at the very start does not separate a port. The whole text becomes the host, and the
    // 51820 that follows it in the result is the default.
    QTest::newRow("colon first is part of the host") << body + QStringLiteral("Endpoint = :51820") << QStringLiteral(":51820 51820 [] false :51820");
    QTest::newRow("empty host") << body + QStringLiteral("Endpoint = []:1") << QStringLiteral("null");
}

void ConfigParserTest::wireguardIni()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<ProxyProfile> p = ConfigParser::parse(text);
    QString actual = QStringLiteral("null");
    if (p) {
        QCOMPARE(p->type, ProxyType::wireguard);
        // The whole INI text, trimmed at both ends, serves as the profile's uri. estimatedPing and
        // subscriptionTexts work with texts of this kind.
        QCOMPARE(p->uri, text.trimmed());
        // The name is filled in last, so a percent sign and digit inside it can't be taken for a
        // marker by a later arg() call.
        actual = QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(p->server)
                     .arg(p->port)
                     .arg(QString::fromStdString(profileToJson(*p)["reserved"].dump()))
                     .arg(p->hasName ? u"true" : u"false")
                     .arg(p->name);
    }
    QCOMPARE(actual, expected);
}

// Subscription bodies: the types of the profiles, in order.
void ConfigParserTest::subscription_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("types");
    // The body mixes CRLF, LF, a blank line and spaces around a link, so splitting and trimming
    // are checked together with the three schemes.
    const QString three = QStringLiteral("vless://a@h1:1#x\r\ntrojan://b@h2:2\n\n  ss://") + b64("m:p") + QStringLiteral("@h3:3  \n");
    QTest::newRow("plain lines") << three << QStringLiteral("vless trojan shadowsocks");
    QTest::newRow("base64 lines") << b64(three.toUtf8()) << QStringLiteral("vless trojan shadowsocks");
    QTest::newRow("base64 url-safe wrapped")
        << b64(three.toUtf8(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).insert(20, u"\n")
        << QStringLiteral("vless trojan shadowsocks");
    // The capitalised link is dropped like the junk line. The two identical links both stay,
    // because the reader does not remove duplicates.
    QTest::newRow("bad lines dropped, duplicates kept")
        << QStringLiteral("junk\nvless://a@h:1\nVLESS://a@h:1\nvless://a@h:1") << QStringLiteral("vless vless");
    // A body containing :// is taken as plain lines even if it begins like base64. The single line
    // is no link, so the list is empty.
    QTest::newRow("with :// never decoded") << QStringLiteral("dmxlc3M6Ly9hQGg6MQ== vless://x") << QString();
    // Each array item is judged alone: the text and the empty object are left out, and the two
    // usable items keep their order.
    QTest::newRow("json array") << QStringLiteral(R"([{"type":"vless","server":"a"},"x",{"protocol":"trojan","settings":{}},{}])")
                                << QStringLiteral("raw trojan");
    QTest::newRow("json array of garbage") << QStringLiteral("[1,2,3]") << QString();
    // A configuration object counts as one profile although it holds two proxies. An array would
    // give one for each usable item.
    QTest::newRow("engine configuration gives one")
        << QStringLiteral(R"({"outbounds":[{"type":"direct"},{"type":"vless","server":"a"},{"type":"trojan","server":"b"}]})")
        << QStringLiteral("raw");
    QTest::newRow("base64 json") << b64(R"([{"type":"vless","server":"a"}])") << QStringLiteral("raw");
    QTest::newRow("base64 with a byte order mark") << b64("\xEF\xBB\xBF" "vless://a@h1:1\ntrojan://b@h2:2") << QStringLiteral("vless trojan");
    // The C3 byte starts a sequence that never ends, so the decoded bytes are not UTF-8. The whole
    // body is refused, not just the name of this link.
    QTest::newRow("base64 of bytes that are not utf-8") << b64("vless://a@h1:1#\xC3") << QString();
    QTest::newRow("ini") << QStringLiteral("[Interface]\nPrivateKey=k\n[Peer]\nPublicKey=p\nEndpoint=h:1\n") << QStringLiteral("wireguard");
    QTest::newRow("base64 ini") << b64("[Interface]\nPrivateKey=k\n[Peer]\nPublicKey=p\nEndpoint=h:1\n") << QStringLiteral("wireguard");
    QTest::newRow("broken ini") << QStringLiteral("[Interface]\n[Peer]\n") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void ConfigParserTest::subscription()
{
    QFETCH(QString, body);
    QFETCH(QString, types);
    QStringList actual;
    QStringList uris;
    const QList<ProxyProfile> profiles = ConfigParser::parseSubscription(body);
    for (const ProxyProfile &p : profiles) {
        actual.append(proxyTypeName(p.type));
        uris.append(p.uri);
    }
    // An empty list joins to an empty string, which QString treats as equal to the null string in
    // the rows that expect nothing.
    QCOMPARE(actual.join(u' '), types);
    // The texts alone, read one profile at a time, are the profiles' texts; also when cut short.
    QCOMPARE(ConfigParser::subscriptionTexts(body), uris);
    // The expected list comes from parseSubscription with the same limit, so both functions must
    // cut at the same entry, also where rejected lines stand between the links.
    for (const qsizetype max : {0, 1}) {
        QStringList cut;
        for (const ProxyProfile &p : ConfigParser::parseSubscription(body, max))
            cut.append(p.uri);
        QCOMPARE(ConfigParser::subscriptionTexts(body, max), cut);
    }
}

void ConfigParserTest::connKey_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    // The key leaves out the fragment, the order of the parameters and the case of the host, so
    // renaming a server does not make it a new one.
    QTest::newRow("name and parameter order")
        << QStringLiteral("vless://id@H.Example:443?sni=s&type=ws#one") << QStringLiteral("vless://id@h.example:443?type=ws&sni=s#two") << true;
    QTest::newRow("path is not part of the key")
        << QStringLiteral("vless://id@h:1/a?x=1") << QStringLiteral("vless://id@h:1/b?x=1") << true;
    // Values are decoded before they enter the key: %2Fa+b and /a%20b both become "/a b".
    QTest::newRow("encoded and plain query") << QStringLiteral("trojan://p@h:1?path=%2Fa+b") << QStringLiteral("trojan://p@h:1?path=/a%20b") << true;
    QTest::newRow("different user") << QStringLiteral("vless://a@h:1") << QStringLiteral("vless://b@h:1") << false;
    // The key follows what the link states. Both links parse to port 443, yet the one that spells
    // it out gets a different key.
    QTest::newRow("port stated or not") << QStringLiteral("vless://a@h:443") << QStringLiteral("vless://a@h") << false;
    // Parsing uses only the last x, but the key keeps both values, so the two links count as
    // different.
    QTest::newRow("repeated values kept") << QStringLiteral("vless://a@h?x=1&x=2") << QStringLiteral("vless://a@h?x=2") << false;
    const QByteArray vm = R"({"add":"v","port":443,"id":"u","ps":"A"})";
    // The objects differ in ps and in the order of their members, and neither may change the key.
    QTest::newRow("vmess names differ")
        << QStringLiteral("vmess://") + b64(vm) << QStringLiteral("vmess://") + b64(R"({"ps":"B","id":"u","port":443,"add":"v"})") << true;
    // Here the address is compared with its case, unlike the host of a URI link.
    QTest::newRow("vmess servers differ in case")
        << QStringLiteral("vmess://") + b64(R"({"add":"Host","id":"u"})") << QStringLiteral("vmess://") + b64(R"({"add":"host","id":"u"})") << false;
}

void ConfigParserTest::connKey()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    // The qualifier is needed because this slot has the same name as the function under test, and
    // inside the class the plain name would find the slot.
    QCOMPARE(zelvo::connKey(a) == zelvo::connKey(b), same);
}

void ConfigParserTest::estimatedPing_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("expected"); // -1: nothing
    const QString wg = QStringLiteral("wg://k@h.example:51820");
    QTest::newRow("1 ms") << wg << 1 << 1;
    // The estimate is half the measured time, rounded up: 3 ms gives 2 and 9 ms gives 5. A result
    // of 0 is raised to 1.
    QTest::newRow("3 ms rounds up") << wg << 3 << 2;
    QTest::newRow("100 ms") << wg << 100 << 50;
    QTest::newRow("0 ms at least 1") << wg << 0 << 1;
    QTest::newRow("ini") << QStringLiteral("[Interface]\nPrivateKey=k\n[Peer]\nPublicKey=p\nEndpoint=h:1") << 9 << 5;
    QTest::newRow("vless") << QStringLiteral("vless://a@h") << 100 << -1;
    // The object describes WireGuard, but it parses to the type raw, so it gets no estimate.
    QTest::newRow("engine wireguard outbound is raw") << QStringLiteral(R"({"type":"wireguard","server":"h"})") << 100 << -1;
}

void ConfigParserTest::estimatedPing()
{
    QFETCH(QString, uri);
    QFETCH(int, ms);
    QFETCH(int, expected);
    const std::optional<qint64> e = estimatedPingMs(uri, ms);
    QCOMPARE(e.has_value() ? int(*e) : -1, expected);
    // Without a measured time there must be no estimate, whatever the uri is.
    QVERIFY(!estimatedPingMs(uri, std::nullopt).has_value());
}

void ConfigParserTest::infoUri_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("info");
    QTest::newRow("loopback") << QStringLiteral("vless://a@127.0.0.1:1#Traffic: 10 GB") << true;
    // The host is lower-cased while parsing, so capitals still match localhost.
    QTest::newRow("localhost in capitals") << QStringLiteral("trojan://a@LOCALHOST:1") << true;
    QTest::newRow("ipv6 loopback") << QStringLiteral("vless://a@[::1]:1") << true;
    // The server here is [::1] with its brackets, which is not the same text as ::1 in the row
    // above.
    QTest::newRow("ss keeps brackets, so no match") << QStringLiteral("ss://") + b64("m:p") + QStringLiteral("@[::1]:1") << false;
    QTest::newRow("real server") << QStringLiteral("vless://a@h.example:1") << false;
    // An empty server does not count as a local address, although the link itself is a valid
    // profile.
    QTest::newRow("no server") << QStringLiteral("vless://a@:1") << false;
    QTest::newRow("not a config") << QStringLiteral("1.1.1.1") << false;
    QTest::newRow("blank") << QStringLiteral("   ") << false;
}

void ConfigParserTest::infoUri()
{
    QFETCH(QString, text);
    QFETCH(bool, info);
    QCOMPARE(ConfigParser::isInfoUri(text), info);
    QCOMPARE(ConfigParser::isInfoUri(text), info); // answered from the memo
}

// The parsers read JSON through JsonView, which must accept exactly what the app's capped reader
// accepts, with the same values, the same compact form and the same text form.
void ConfigParserTest::jsonViewAgreesWithCappedReader_data()
{
    QTest::addColumn<QString>("text");
    auto row = [](const char *tag, const QString &text) { QTest::newRow(tag) << text; };
    auto nested = [](int depth) { return QString(depth, u'[') + QString(depth, u']'); };
    QString keys20, keys40;
    // The first 20 turns fill keys20 with k0 to k19 and the next 20 fill keys40 with the same
    // names. Joined, they give 40 members in which each name occurs twice. Each piece ends with a
    // comma, so a row must add one more member before the closing brace.
    for (int i = 0; i < 40; ++i)
        (i < 20 ? keys20 : keys40) += QStringLiteral("\"k%1\":%1,").arg(i % 20);
    row("compact object", QStringLiteral(R"({"type":"vless","n":[1,true,null,"x",{}],"e":{}})"));
    row("white space between tokens", QStringLiteral(" {\t\"a\" :\r\n[ 1 , 2 ] } \n"));
    row("depth at the cap", nested(256));
    row("depth beyond the cap", nested(257));
    // The result has a first, holding {"c":3}, and then b. Replacing the value must not move the
    // key to the end.
    row("repeated key, first place, last value", QStringLiteral(R"({"a":1,"b":2,"a":{"c":3}})"));
    row("repeated key in 20 keys", u'{' + keys20 + QStringLiteral("\"k3\":\"again\"}"));
    row("repeated keys in 40 keys", u'{' + keys20 + keys40 + QStringLiteral("\"z\":0}"));
    row("escaped key repeats a plain one", QStringLiteral(R"({"type":1,"ty\u0070e":2})"));
    row("escapes", QStringLiteral(R"(["\"\\\/\b\f\n\r\t","\u0000\u001f\u007f\u00e9","\ud83d\ude00"])"));
    row("escaped lone high surrogate", QStringLiteral(R"(["\ud800"])"));
    row("escaped lone low surrogate", QStringLiteral(R"(["\udc00x"])"));
    row("high surrogate before a non-surrogate", QStringLiteral(R"(["\ud800\u0041"])"));
    // This literal is not raw, so the compiler turns the escape into a real control character,
    // which JSON forbids inside a string. In the raw literals above, the backslash reaches the
    // parser.
    row("raw control character", QStringLiteral("[\"a\u0001b\"]"));
    // The surrogate is joined on as a QChar because C++ does not allow a surrogate code point as
    // an escape in a string literal.
    row("raw lone surrogate in a string", QStringLiteral("[\"a") + QChar(0xD800) + QStringLiteral("b\"]"));
    row("raw lone surrogate outside", QStringLiteral("[1]") + QChar(0xDC00));
    row("byte order mark first", QChar(0xFEFF) + QStringLiteral("{\"a\":1}"));
    row("byte order mark in a string", QStringLiteral("\"") + QChar(0xFEFF) + QStringLiteral("x\""));
    row("NUL after the value ends the input", QStringLiteral("{\"a\":1}") + QChar(0) + QStringLiteral("garbage"));
    row("NUL inside", QStringLiteral("[1,") + QChar(0) + QStringLiteral("]"));
    row("integers", QStringLiteral("[0,-0,1,-1,123456789012345678,-123456789012345678,1234567890123456789]"));
    // The first number, 2^63, still fits an unsigned 64-bit integer. The other two, -2^63 - 1 and
    // 2^64, fit no 64-bit integer, so the readers must agree on when the number type changes.
    row("integers beyond 64 bits", QStringLiteral("[9223372036854775808,-9223372036854775809,18446744073709551616]"));
    row("floats", QStringLiteral("[1.5,-0.0,1e5,1E+5,2.5e-3,1e-400]"));
    row("float beyond double", QStringLiteral("[1e400]"));
    row("number forms JSON refuses", QStringLiteral("[01]"));
    row("number without digits", QStringLiteral("[-]"));
    row("fraction without digits", QStringLiteral("[1.]"));
    row("trailing comma", QStringLiteral("[1,]"));
    row("missing value", QStringLiteral(R"({"a":})"));
    row("capital literal", QStringLiteral("[True]"));
    row("two values", QStringLiteral("[1] [2]"));
    row("scalar string", QStringLiteral("\"s\""));
    row("empty", QString());
}

void ConfigParserTest::jsonViewAgreesWithCappedReader()
{
    QFETCH(QString, text);
    // The capped reader gives the expected answer at run time, so the rows state no outcome. If
    // its rules change, JsonView has to change with it.
    const std::optional<OJson> expected = readJsonText(QStringView(text)).value;
    const std::optional<parser::JsonView> doc = parser::JsonView::read(text);
    QCOMPARE(doc.has_value(), expected.has_value());
    // The check above has already returned if only one reader accepted the text, so an empty
    // result here means that both refused it.
    if (!doc)
        return;
    const parser::JsonView::Index root = doc->root();
    QCOMPARE(doc->dump(root), dumpJson(*expected));
    // Equal dumps are not enough, since a signed and an unsigned 1 print alike. sameTyped compares
    // the stored number types as well.
    QVERIFY(sameTyped(doc->toJson(root), *expected));
    QCOMPARE(doc->text(root), parser::textOf(&*expected));
    if (expected->is_object()) {
        for (auto it = expected->begin(); it != expected->end(); ++it) {
            // The view passed to member() points into this array, so the array needs a name that
            // outlives the call. It also reads the bytes as Latin-1, so the keys in the rows must
            // stay ASCII.
            const QByteArray key = QByteArray::fromStdString(it.key());
            QCOMPARE(doc->text(doc->member(root, QLatin1StringView(key))), parser::textOf(&it.value()));
        }
    }
}

// Percent-decoding gives what QString::fromUtf8 makes of the decoded bytes, also for escapes
// that are not UTF-8 and for a byte order mark at the start.
void ConfigParserTest::percentDecoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plusAsSpace");
    QTest::addColumn<QString>("expected");
    const QString bom(QChar(0xFEFF));
    const QString lone(QChar(0xD800));
    QTest::newRow("utf-8 escapes") << QStringLiteral("a%C3%A9b%F0%9F%98%80") << false << QStringLiteral("a\u00e9b\U0001F600");
    // Without an escape the text is returned untouched, including the byte order mark and the lone
    // surrogate. One escape is enough to change both, as two later rows show.
    QTest::newRow("no escapes, text as it is") << bom + lone << false << bom + lone;
    // Where the bytes are not valid UTF-8, the expected text is computed by QString::fromUtf8, so
    // the number of replacement characters follows Qt and is not fixed here.
    QTest::newRow("cut sequence") << QStringLiteral("%C3") << false << QString::fromUtf8("\xC3");
    // The expected literal is split in two because b is a hex digit, and \x9Fb would be read as a
    // single escape.
    QTest::newRow("cut sequence before a letter") << QStringLiteral("%F0%9Fb") << false << QString::fromUtf8("\xF0\x9F" "b");
    // These three bytes would encode U+D800, which UTF-8 does not permit.
    QTest::newRow("encoded surrogate") << QStringLiteral("%ED%A0%80") << false << QString::fromUtf8("\xED\xA0\x80");
    QTest::newRow("overlong form") << QStringLiteral("%C0%80x") << false << QString::fromUtf8("\xC0\x80x");
    QTest::newRow("byte order mark escaped first") << QStringLiteral("%EF%BB%BFname") << false << QStringLiteral("name");
    QTest::newRow("byte order mark written first") << bom + QStringLiteral("%41") << false << QStringLiteral("A");
    QTest::newRow("byte order mark later") << QStringLiteral("a%EF%BB%BF") << false << QStringLiteral("a") + bom;
    // The escape forces a conversion to bytes. A lone surrogate has no UTF-8 form and becomes a
    // question mark on the way.
    QTest::newRow("lone surrogate beside an escape") << QStringLiteral("x") + lone + QStringLiteral("%41") << false << QStringLiteral("x?A");
    // Neither %zz nor %4% holds two hex digits, so these characters stay. The percent sign before
    // %41 stays as well, and %41 becomes A, which gives %zz%4%A.
    QTest::newRow("malformed escapes stay") << QStringLiteral("%zz%4%%41") << false << QStringLiteral("%zz%4%A");
    // The written plus becomes a space but the one from %2B stays. Replacing pluses after decoding
    // would turn both into spaces.
    QTest::newRow("plus as space") << QStringLiteral("a+b%2B") << true << QStringLiteral("a b+");
    QTest::newRow("plus kept") << QStringLiteral("a+b%20") << false << QStringLiteral("a+b ");
}

void ConfigParserTest::percentDecoding()
{
    QFETCH(QString, text);
    QFETCH(bool, plusAsSpace);
    QFETCH(QString, expected);
    QCOMPARE(percentDecode(text, plusAsSpace), expected);
}

void ConfigParserTest::memoTablesStayBounded()
{
    // More distinct texts than a table holds: answers stay right after the table is emptied.
    for (int i = 0; i < 1200; ++i) {
        // Splitting i into two address parts keeps all 1200 texts distinct: the last, 1199, gives
        // 10.0.4.175.
        const QString text = QStringLiteral("vless://a@10.0.%1.%2:1").arg(i / 256).arg(i % 256);
        QCOMPARE(ConfigParser::isInfoUri(text), false);
        QCOMPARE(isWireguardUri(text), false);
    }
    // Until now the answers were all false. These two must be true, which shows that the tables do
    // not simply repeat an earlier answer.
    QVERIFY(ConfigParser::isInfoUri(QStringLiteral("vless://a@0.0.0.0:1")));
    QVERIFY(isWireguardUri(QStringLiteral(" wg://k@h ")));
}

// Very long texts are read in one pass; these finish quickly only if that holds.
void ConfigParserTest::longInputs()
{
    // The filler is 250000 items of four characters, so the query passes a million characters
    // before the two path items. The later one must win and be decoded to /wins.
    const QString megaQuery = QStringLiteral("vless://id@h.example:1?") + QStringLiteral("a=b&").repeated(250000)
        + QStringLiteral("path=%2Flast&path=%2Fwins");
    const std::optional<ProxyProfile> p = ConfigParser::parse(megaQuery);
    QVERIFY(p.has_value());
    QCOMPARE(p->path.value_or(QString()), QStringLiteral("/wins"));
    // The key keeps repeated values, so it must be about as long as the link.
    QCOMPARE(zelvo::connKey(megaQuery).size() > 1000000, true);

    const QString longLine = QStringLiteral("vless://") + QString(10 * 1024 * 1024, u'a') + QStringLiteral("@h:1");
    const std::optional<ProxyProfile> q = ConfigParser::parse(longLine);
    QVERIFY(q.has_value());
    // The full length of 10 MiB must arrive in the uuid, with nothing cut off.
    QCOMPARE(q->uuid->size(), 10 * 1024 * 1024);

    // Ten million opening brackets must be refused without one nested call per bracket, which
    // would use up the stack.
    QVERIFY(ConfigParser::parseSubscription(QString(10 * 1024 * 1024, u'[')).isEmpty());
    // The text begins like a JSON array and also like the header of an INI section, with a long
    // gap before the word. It is neither, so both readings have to give up.
    QVERIFY(!ConfigParser::parse(QStringLiteral("[ [ [ ") + QString(1024 * 1024, u' ') + QStringLiteral("interface")).has_value());
    // A JSON object with many keys, each repeated.
    QString wide = QStringLiteral("{\"type\":\"vless\"");
    // A single arg() call replaces both occurrences of %1, so each turn adds the same key twice,
    // first with 1 and then with 2.
    for (int i = 0; i < 100000; ++i)
        wide += QStringLiteral(",\"k%1\":1,\"k%1\":2").arg(i);
    wide += u'}';
    const std::optional<ProxyProfile> r = ConfigParser::parse(wide);
    QVERIFY(r.has_value());
    // The 100000 repeated names count once each, and type adds one more.
    QCOMPARE(r->rawOutbound->size(), std::size_t(100001));
    QVERIFY(r->rawOutbound->at("k99999") == 2);
}

// This main function creates a QCoreApplication without a GUI, so the tests need no display. The
// moc output is included after the class because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same translation unit.
QTEST_GUILESS_MAIN(ConfigParserTest)
#include "tst_config_parser.moc"
