/*
 * Checks the editable form of a share link in both directions: what fromUri() reads out of a link
 * and what toShareUri() writes back. Forms are compared as JSON text and links as whole strings,
 * so key order, parameter order and escaping all count as results. The round trip also feeds the
 * written link to ConfigParser, which ties the form's output to what the parser accepts. Forms
 * that cannot be written must give an exact error text and no link.
 */
#include "profiles/ConfigParser.h"
#include "profiles/ManualConfig.h"

#include <QTest>

using namespace zelvo;

namespace {

// Base64 output is pure ASCII, so the Latin-1 conversion loses nothing. Rows build their payloads
// with it to keep the encoded text readable in the source.
QString b64(const QByteArray &text) { return QString::fromLatin1(text.toBase64()); }

// An empty form becomes the text "null", so a table row can expect a refused link through the same
// string comparison as an accepted one.
QString jsonOf(const std::optional<ManualConfig> &c)
{
    return c ? dumpJson(c->toJson()) : QStringLiteral("null");
}

} // namespace

// Qt Test runs the private slots as tests and fills a slot's rows from the slot of the same name
// with _data added. Renaming one of a pair without the other leaves QFETCH without its table.
class ManualConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void fromUri_data();
    void fromUri();
    void roundTrip_data();
    void roundTrip();
    void errors_data();
    void errors();
    void vmessLink();
};

// The form read from a link, as its JSON.
void ManualConfigTest::fromUri_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("json");
    auto row = [](const char *tag, const QString &link, const char *json) {
        QTest::newRow(tag) << link << QString::fromUtf8(json);
    };
    // The host is lower-cased and path and remark are decoded, but the uuid keeps its escape:
    // u%2Bx stays u%2Bx.
    row("vless without port gives 0", QStringLiteral("vless://u%2Bx@H.example?security=tls&type=ws&path=%2Fp#n%20m"),
        R"({"type":"VLESS","remark":"n m","address":"h.example","port":"0","uuid":"u%2Bx","security":"tls","transport":"ws","path":"/p"})");
    row("vless reality", QStringLiteral("vless://u@h:1?security=reality&pbk=K&sid=S&spx=%2F&fp=chrome&sni=s&flow=f&type=xhttp&mode=auto"),
        R"({"type":"VLESS","remark":"","address":"h","port":"1","uuid":"u","flow":"f","security":"reality","sni":"s","fingerprint":"chrome","publicKey":"K","shortId":"S","spiderX":"/","transport":"xhttp","mode":"auto"})");
    // Reality is not kept for Trojan and turns into tls. Unlike the VLESS uuid above, the password
    // is decoded: p%40w gives p@w.
    row("trojan reality becomes tls", QStringLiteral("trojan://p%40w@h:2?security=reality&type=grpc&serviceName=g#t"),
        R"({"type":"Trojan","remark":"t","address":"h","port":"2","password":"p@w","security":"tls","transport":"grpc","serviceName":"g"})");
    // Only the lower-case spelling switches security off: None gives tls here, while none in the
    // next row stays none.
    row("trojan security None is tls", QStringLiteral("trojan://p@h:2?security=None"),
        R"({"type":"Trojan","remark":"","address":"h","port":"2","password":"p","security":"tls","transport":"tcp"})");
    row("remark with bad escape kept", QStringLiteral("trojan://p@h:2?security=none#100%"),
        R"({"type":"Trojan","remark":"100%","address":"h","port":"2","password":"p","security":"none","transport":"tcp"})");
    // The decoded user info splits at the first colon, so the password may contain more of them:
    // aes-256-gcm:pw:x gives method aes-256-gcm and password pw:x.
    row("ss SIP002", QStringLiteral("ss://") + b64("aes-256-gcm:pw:x") + QStringLiteral("@h:8388#S"),
        R"({"type":"Shadowsocks","remark":"S","address":"h","port":"8388","method":"aes-256-gcm","password":"pw:x","security":"tls","fingerprint":"chrome"})");
    // In this form the base64 covers host and port too, so they can be split off only after
    // decoding.
    row("ss old form", QStringLiteral("ss://") + b64("chacha20:pw@1.2.3.4:9"),
        R"({"type":"Shadowsocks","remark":"","address":"1.2.3.4","port":"9","method":"chacha20","password":"pw","security":"tls","fingerprint":"chrome"})");
    // An undecodable body still gives a form, filled with defaults, and not null. Its address is
    // empty, which toShareUri() refuses.
    row("ss undecodable", QStringLiteral("ss://***"),
        R"({"type":"Shadowsocks","remark":"","address":"","port":"443","method":"aes-128-gcm","password":"","security":"tls","fingerprint":"chrome"})");
    // Without a colon the user info is dropped and method and password keep their defaults. A
    // missing port becomes 443 here, but 0 for VLESS.
    row("ss plain user info without colon", QStringLiteral("ss://nocolon@h"),
        R"({"type":"Shadowsocks","remark":"","address":"h","port":"443","method":"aes-128-gcm","password":"","security":"tls","fingerprint":"chrome"})");
    row("hy2", QStringLiteral("hy2://a%3Ab@h:3?sni=s&obfs-password=o#h"),
        R"({"type":"Hysteria2","remark":"h","address":"h","port":"3","password":"a:b","security":"tls","sni":"s","fingerprint":"chrome"})");
    // The numeric port 8443 becomes a string, http-upgrade is normalised to httpupgrade, and the
    // tls value x counts as tls. The name comes from ps, so the fragment has no effect.
    row("vmess", QStringLiteral("vmess://") + b64(R"({"ps":"v","add":"a","port":8443,"id":"u","net":"http-upgrade","tls":"x","path":"/p"})") + QStringLiteral("#ignored"),
        R"({"type":"VMess","remark":"v","address":"a","port":"8443","uuid":"u","security":"tls","transport":"httpupgrade","path":"/p"})");
    row("tuic not editable", QStringLiteral("tuic://u:p@h"), "null");
    row("bad authority", QStringLiteral("vless://u@h h"), "null");
    row("vmess not json", QStringLiteral("vmess://") + b64("nope"), "null");
}

void ManualConfigTest::fromUri()
{
    QFETCH(QString, link);
    QFETCH(QString, json);
    QCOMPARE(jsonOf(ManualConfig::fromUri(link)), json);
}

// A link through the form and back: the written link, exactly.
void ManualConfigTest::roundTrip_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("written");
    // Parameters come out in a fixed order whatever the input order, and encryption=none is added.
    QTest::newRow("vless reality order")
        << QStringLiteral("vless://u@h.example:443?flow=xtls-rprx-vision&sid=ab&pbk=K&fp=chrome&sni=www.example.com&type=tcp&security=reality#My%20VPN")
        << QStringLiteral("vless://u@h.example:443?security=reality&type=tcp&encryption=none&sni=www.example.com&fp=chrome&pbk=K&sid=ab&flow=xtls-rprx-vision#My%20VPN");
    // Query values are form-encoded, so the space in the path returns as +, whereas a fragment
    // uses %20 as in the row above. A link without a remark is written with its host as the name,
    // here #h.
    QTest::newRow("vless ws form-encoded")
        << QStringLiteral("vless://u@h:80?security=none&type=ws&path=%2Fa%20b&host=x.example")
        << QStringLiteral("vless://u@h:80?security=none&type=ws&encryption=none&path=%2Fa+b&host=x.example#h");
    QTest::newRow("vless tcp http header")
        << QStringLiteral("vless://u@h:80?security=tls&headerType=HTTP&host=x&path=%2F&alpn=h2,http/1.1")
        << QStringLiteral("vless://u@h:80?security=tls&type=tcp&encryption=none&alpn=h2%2Chttp%2F1.1&headerType=http&host=x&path=%2F#h");
    // Trojan puts type before security, the reverse of VLESS, and states the tls default. A space
    // in the password is written as %20, not +.
    QTest::newRow("trojan grpc")
        << QStringLiteral("trojan://p%20w@h:443?type=grpc&serviceName=svc&sni=s#T%C3%BC")
        << QStringLiteral("trojan://p%20w@h:443?type=grpc&security=tls&sni=s&serviceName=svc#T%C3%BC");
    QTest::newRow("ss") << QStringLiteral("ss://") + b64("aes-256-gcm:pw") + QStringLiteral("@h:8388#n")
                        << QStringLiteral("ss://") + b64("aes-256-gcm:pw") + QStringLiteral("@h:8388#n");
    QTest::newRow("hy2 without params") << QStringLiteral("hy2://pw@h:443") << QStringLiteral("hysteria2://pw@h:443#h");
    QTest::newRow("remark encoded") << QStringLiteral("hysteria2://pw@h:443?sni=s#(a)%20b%2Fc")
                                    << QStringLiteral("hysteria2://pw@h:443?sni=s#(a)%20b%2Fc");
}

void ManualConfigTest::roundTrip()
{
    QFETCH(QString, link);
    QFETCH(QString, written);
    const std::optional<ManualConfig> form = ManualConfig::fromUri(link);
    // QVERIFY leaves the test function on failure, so the form is not dereferenced when empty.
    QVERIFY(form.has_value());
    const ShareUriResult out = form->toShareUri();
    // The error is compared before the link, so a failed write reports its reason. The value_or()
    // below turns a missing link into a plain mismatch, which also ends the test before the
    // dereference.
    QCOMPARE(out.error, QString());
    QCOMPARE(out.uri.value_or(QString()), written);
    // What the editor writes, the parser reads.
    QVERIFY(ConfigParser::parse(*out.uri).has_value());
}

void ManualConfigTest::errors_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("credential");
    QTest::addColumn<QString>("error");
    // The kind travels through the table as an int and errors() casts it back.
    const int vless = int(ProtoKind::vless), ss = int(ProtoKind::shadowsocks);
    // Two spaces count as no address, so the check must trim first.
    QTest::newRow("no address") << vless << QStringLiteral("  ") << QStringLiteral("443") << QStringLiteral("u") << QStringLiteral("Address is required");
    // This is the port fromUri() gives a VLESS link that has none, so such a form is refused until
    // a port is entered.
    QTest::newRow("port 0") << vless << QStringLiteral("h") << QStringLiteral("0") << QStringLiteral("u") << QStringLiteral("Port must be 1..65535");
    QTest::newRow("port too big") << vless << QStringLiteral("h") << QStringLiteral("65536") << QStringLiteral("u") << QStringLiteral("Port must be 1..65535");
    QTest::newRow("port word") << vless << QStringLiteral("h") << QStringLiteral("https") << QStringLiteral("u") << QStringLiteral("Port must be 1..65535");
    QTest::newRow("no uuid") << vless << QStringLiteral("h") << QStringLiteral("1") << QStringLiteral(" ") << QStringLiteral("UUID or password is required");
    QTest::newRow("ss no password") << ss << QStringLiteral("h") << QStringLiteral("1") << QString() << QStringLiteral("Shadowsocks password is required");
    // Address, port and password are all bad here; only the first check may report.
    QTest::newRow("address checked first") << ss << QString() << QStringLiteral("x") << QString() << QStringLiteral("Address is required");
}

void ManualConfigTest::errors()
{
    QFETCH(int, type);
    ManualConfig form;
    form.type = ProtoKind(type);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, credential);
    QFETCH(QString, error);
    form.address = address;
    form.port = port;
    form.credential = credential;
    const ShareUriResult out = form.toShareUri();
    // Both halves matter: a refused form gives a message and no link at all.
    QVERIFY(!out.uri.has_value());
    QCOMPARE(out.error, error);
}

void ManualConfigTest::vmessLink()
{
    // gRPC loses its service name; the port typed in hex is written as a number.
    ManualConfig form;
    form.type = ProtoKind::vmess;
    // A blank remark falls back to the trimmed address, hence "ps":"v.example" below.
    form.remark = QStringLiteral("  ");
    form.address = QStringLiteral(" v.example ");
    // 0x1BB is 256 + 176 + 11 = 443.
    form.port = QStringLiteral("0x1BB");
    form.credential = QStringLiteral("uuid");
    form.transport = TransportKind::grpc;
    form.serviceName = QStringLiteral("svc");
    // With gRPC the path must not reach the link, while the host must.
    form.path = QStringLiteral("/ignored");
    form.host = QStringLiteral("h");
    form.fingerprint = QString();
    const ShareUriResult out = form.toShareUri();
    QVERIFY(out.uri.has_value());
    QVERIFY(out.uri->startsWith(u"vmess://"));
    const QByteArray json = QByteArray::fromBase64(out.uri->sliced(8).toLatin1());
    QCOMPARE(QString::fromUtf8(json),
             QStringLiteral(R"({"v":"2","ps":"v.example","add":"v.example","port":"443","id":"uuid","aid":"0","scy":"auto","net":"grpc","type":"none","host":"h","tls":"tls"})"));
    const std::optional<ProxyProfile> p = ConfigParser::parse(*out.uri);
    QVERIFY(p.has_value());
    QCOMPARE(p->network, QStringLiteral("grpc"));
    // The parsed path must be absent, not merely empty.
    QVERIFY(!p->path.has_value());
}

// Needs no GUI, only a core application. The moc include must follow the class, since Q_OBJECT is
// used in a .cpp file.
QTEST_GUILESS_MAIN(ManualConfigTest)
#include "tst_manual_config.moc"
