// The texts a config row shows: protocol label and colour, latency colour, masked host.
#include "library/ConfigLabels.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace zelvo;

namespace {

QString vmessLink(const QByteArray &json, QByteArray::Base64Options options = QByteArray::Base64Encoding)
{
    return QStringLiteral("vmess://") + QString::fromLatin1(json.toBase64(options));
}

const QString kIni = QStringLiteral("[Interface]\nPrivateKey = k\nAddress = 10.0.0.2/32\n\n[Peer]\nPublicKey = p\n%1\n");

} // namespace

class TestConfigLabels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typeLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("vless") << "vless://u@h:1#n" << "VLESS";
        QTest::newRow("vmess, blanks and capitals") << "  VMess://eyJ9  " << "VMESS";
        QTest::newRow("trojan") << "trojan://p@h:1" << "TROJAN";
        QTest::newRow("ss") << "ss://YWVz@h:1" << "SS";
        QTest::newRow("ssr") << "ssr://abc" << "SSR";
        QTest::newRow("hysteria2") << "hysteria2://p@h:1" << "HY2";
        QTest::newRow("hy2") << "hy2://p@h:1" << "HY2";
        QTest::newRow("hysteria") << "hysteria://h:1" << "HY";
        QTest::newRow("tuic") << "tuic://u:p@h:1" << "TUIC";
        QTest::newRow("wireguard link") << "wireguard://k@h:1" << "WG";
        QTest::newRow("wg link") << "wg://k@h:1" << "WG";
        QTest::newRow("scheme without a label") << "anytls://p@h:1" << "?";
        QTest::newRow("WireGuard INI") << kIni.arg("Endpoint = h:1") << "WG";
        QTest::newRow("JSON array with a compact VLESS outbound") << R"([{"type":"vless","server":"h"}])" << "VLESS";
        QTest::newRow("the same with blanks after the colons") << R"([{"type": "vless", "server": "h"}])" << "JSON";
        QTest::newRow("v2ray vmess, capitals") << R"({"Protocol":"VMess"})" << "VMESS";
        QTest::newRow("v2ray trojan") << R"({"protocol":"trojan"})" << "TROJAN";
        QTest::newRow("shadowsocks type") << R"({"type":"shadowsocks"})" << "SS";
        QTest::newRow("shadowsocks protocol") << R"({"protocol":"shadowsocks"})" << "SS";
        QTest::newRow("hysteria2 type") << R"({"type":"hysteria2"})" << "HY2";
        QTest::newRow("hysteria2 only as type") << R"({"protocol":"hysteria2"})" << "JSON";
        QTest::newRow("wireguard type") << R"({"type":"wireguard"})" << "WG";
        QTest::newRow("tuic type") << R"({"type":"tuic"})" << "TUIC";
        QTest::newRow("first JSON rule wins") << R"({"type":"tuic","protocol":"vless"})" << "VLESS";
        QTest::newRow("other JSON") << R"({"a":1})" << "JSON";
        QTest::newRow("plain text") << "hello world" << "?";
        QTest::newRow("empty") << "" << "?";
    }
    void typeLabel()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(configTypeLabel(text), label);
    }

    void colours()
    {
        const QList<std::pair<QString, QString>> types = {
            {"VLESS", "accentLight"}, {"VMESS", "#FF2BE0A8"}, {"TROJAN", "#FFF6C453"}, {"SS", "#FF60A5FA"},
            {"SSR", "#FF60A5FA"},     {"WG", "#FFA3E635"},    {"HY2", "#FFFB923C"},    {"HY", "#FFFB923C"},
            {"TUIC", "#FFFB923C"},    {"JSON", "#FFEC4899"},  {"?", "textFaint"},      {"", "textFaint"},
        };
        for (const auto &[label, colour] : types)
            QCOMPARE(typeColor(label), colour);

        const QList<std::pair<qint64, QString>> pings = {
            {0, "pingGood"}, {750, "pingGood"}, {751, "pingMed"}, {1250, "pingMed"}, {1251, "pingBad"},
        };
        for (const auto &[ms, colour] : pings)
            QCOMPARE(pingColor(ms), colour);
    }

    void masked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        // Masking of the host itself.
        QTest::newRow("IPv4") << "trojan://p@1.2.3.4:443" << "1.***.***.4";
        QTest::newRow("IPv6 link") << "vless://u@[2001:db8::1]:443?security=none#n" << "2001:****:1";
        QTest::newRow("one label") << "vless://u@localhost:1" << "l***t";
        QTest::newRow("one short label") << "vless://u@abcd:1" << "abcd";
        QTest::newRow("two labels") << "  vless://u@Example.com:443#name  " << "e***e.com";
        QTest::newRow("two labels, three letters") << "tuic://u:p@abc.com:1" << "a***c.com";
        QTest::newRow("two labels, short first") << "hy2://p@ab.com" << "ab.com";
        QTest::newRow("three or more labels") << "vless://u@a.b.example.com:1" << "a.****.com";
        // Finding the host.
        QTest::newRow("vmess") << vmessLink(R"({"v":"2","add":"example.com","port":"443"})") << "e***e.com";
        QTest::newRow("vmess, URL-safe, unpadded, named")
            << vmessLink(R"({"ps":"??>","add":"1.2.3.4"})", QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + "#n"
            << "1.***.***.4";
        QTest::newRow("vmess, name not UTF-8") << vmessLink("{\"ps\":\"\xff\xfe\",\"add\":\"example.com\"}") << "e***e.com";
        QTest::newRow("vmess, bad base64") << "vmess://!!!notbase64" << "";
        QTest::newRow("vmess, base64 of no JSON") << vmessLink("add=example.com") << "";
        QTest::newRow("vmess, base64 of an array") << vmessLink(R"([{"add":"example.com"}])") << "";
        QTest::newRow("engine outbound") << R"({"type":"vless","server":"example.com","server_port":443})" << "e***e.com";
        QTest::newRow("JSON array of outbounds") << R"([{"type":"vless","server":"example.com"}])" << "";
        QTest::newRow("engine configuration")
            << R"({"outbounds":[{"type":"direct"},{"server":""},{"type":"vless","server":"a.b.example.com"}]})"
            << "a.****.com";
        QTest::newRow("v2ray vnext") << R"({"protocol":"vless","settings":{"vnext":[{"address":"1.2.3.4"}]}})" << "1.***.***.4";
        QTest::newRow("v2ray servers") << R"({"protocol":"trojan","settings":{"vnext":[7],"servers":[{"address":"example.com"}]}})"
                                       << "e***e.com";
        QTest::newRow("server not text") << R"({"server":5})" << "";
        QTest::newRow("broken JSON") << R"({"server":"example.com")" << "";
        QTest::newRow("WireGuard INI") << kIni.arg("Endpoint = example.com:51820") << "e***e.com";
        QTest::newRow("WireGuard INI, any case, no blanks") << kIni.arg("ENDPOINT=1.2.3.4:51820") << "1.***.***.4";
        QTest::newRow("WireGuard INI, IPv6 endpoint") << kIni.arg("Endpoint = [2001:db8::1]:51820") << "2001:****:1";
        QTest::newRow("WireGuard INI, endpoint without port") << kIni.arg("Endpoint = example.com") << "";
        QTest::newRow("Shadowsocks, whole link in base64")
            << "ss://" + QString::fromLatin1(QByteArray("aes-128-gcm:pass@example.com:8388").toBase64()) + "#n" << "e***e.com";
        QTest::newRow("Shadowsocks with user info") << "ss://YWVzLTEyOC1nY206cGFzcw@1.2.3.4:8388#n" << "1.***.***.4";
        QTest::newRow("invalid link") << "vless://u@exa mple.com:1" << "";
        QTest::newRow("plain text") << "hello world" << "";
    }
    void masked()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QCOMPARE(maskedHost(text), host);
    }

    void jsonServerOnlyReadsObjects()
    {
        QCOMPARE(jsonServer(OJson::parse(R"([{"server":"h"}])")), std::nullopt);
        QCOMPARE(jsonServer(OJson::parse(R"("h")")), std::nullopt);
        QCOMPARE(jsonServer(OJson::parse(R"({"outbounds":[{"outbounds":[{"server":"h"}]}]})")), QStringLiteral("h"));
    }

    // Each row of a long list runs these; hostile texts must stay fast and give nothing.
    void hostileTextsStayCheap()
    {
        const qsizetype n = 1 << 20;
        const QList<QString> texts = {
            QString(n, u'['),
            QStringLiteral("{\"outbounds\":") + QString(n, u'['),
            QStringLiteral("[Peer]\n") + QStringLiteral("endpoint=").repeated(n / 9),
            QStringLiteral("[Peer]\n") + QStringLiteral("endpoint=[").repeated(n / 10),
            QStringLiteral("vmess://") + QString(n, u'A'),
            QStringLiteral("vless://u@") + QString(n, u'a') + QStringLiteral(":1"),
        };
        QElapsedTimer timer;
        timer.start();
        for (const QString &text : texts) {
            QVERIFY(!configTypeLabel(text).isEmpty());
            QVERIFY(maskedHost(text).size() < 20);
        }
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestConfigLabels)
#include "tst_ConfigLabels.moc"
