/*
 * Checks the JSON generated for the engine, partly against golden files and partly against short
 * tables. For golden tests the data slot lists a directory and gives each file a row; the test
 * slot then reads the file, parses its link or links, generates the JSON and passes it to
 * checkGolden, which compares or records it. The results also go to exportConfig for the later
 * schema check. Environment variables choose the directories and the recording mode. The table
 * tests call single functions and compare their exact results.
 */
#include "engine/SingBoxBuilder.h"
#include "engine/SingBoxOutbound.h"
#include "fixtures/TestHelpers.h"
#include "profiles/ConfigParser.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace zelvo;

// Golden files: each holds the input and the expected engine JSON, compared as compact text so
// that key order counts. ZELVO_UPDATE_GOLDEN=1 rewrites the expectations (review the diff).
namespace {

QString goldenDir(const QString &kind) { return qEnvironmentVariable("ZELVO_GOLDEN_DIR") + QLatin1Char('/') + kind; }

OJson readJsonFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray data = f.readAll();
    // The last argument turns parse exceptions off: malformed text gives a discarded value instead
    // of throwing, while a file that cannot be opened gives null above.
    return OJson::parse(data.constBegin(), data.constEnd(), nullptr, false);
}

// An indent of 2 writes readable golden files ending in a newline; -1 writes the whole document on
// one line with no newline after it.
void writeJsonFile(const QString &path, const OJson &json, int indent)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::fromStdString(json.dump(indent) + (indent >= 0 ? "\n" : "")));
}

// Hands a generated configuration to the schema check that runs after this test.
void exportConfig(const QString &name, const OJson &config)
{
    const QString dir = qEnvironmentVariable("ZELVO_ENGINE_CONFIG_DIR");
    // Without the variable the export is switched off, and the golden comparisons still run as
    // usual.
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    writeJsonFile(dir + QLatin1Char('/') + name + QStringLiteral(".json"), config, -1);
}

void addGoldenRows(const QString &kind)
{
    QTest::addColumn<QString>("file");
    const QDir dir(goldenDir(kind));
    // Sorting by name keeps the row order the same on every file system. A row is named after its
    // file, so "hy2-plain.json" becomes the row "hy2-plain".
    const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // A wrong or empty directory must fail here, because otherwise a golden test would have no
    // cases and nothing would show that it checked nothing.
    QVERIFY2(!files.isEmpty(), qPrintable(QStringLiteral("no golden files in ") + dir.path()));
    for (const QString &f : files)
        QTest::newRow(qPrintable(QFileInfo(f).completeBaseName())) << dir.filePath(f);
}

bool updating() { return qEnvironmentVariableIntValue("ZELVO_UPDATE_GOLDEN") == 1; }

// For inputs that have to parse. With no profile to return, it aborts the whole test program
// through qFatal instead of failing one row; pingGolden, which accepts unreadable texts, calls the
// parser directly.
ProxyProfile parsed(const OJson &text)
{
    const auto p = ConfigParser::parse(fromStd(text.get<std::string>()));
    if (!p)
        qFatal("golden input does not parse: %s", text.dump().c_str());
    return *p;
}

// Compares (or, when updating, records) the expectation of a golden file.
void checkGolden(const QString &file, OJson golden, const OJson &actual)
{
    if (updating()) {
        // Only "expected" is replaced in this copy, so the input keys are written back along with
        // it. Nothing is compared in this mode.
        golden["expected"] = actual;
        writeJsonFile(file, golden, 2);
        return;
    }
    // A mismatch returns from this helper only, not from the calling test, so the caller goes on
    // and still exports the configuration.
    QCOMPARE(dumpJson(actual), dumpJson(golden["expected"]));
}

} // namespace

class TestEngineConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QDir(qEnvironmentVariable("ZELVO_ENGINE_CONFIG_DIR")).removeRecursively();
    }

    void outboundGolden_data() { addGoldenRows(QStringLiteral("outbound")); }

    // {"text", "tag", "fragment", "mux": protocol or null, "expected"}
    void outboundGolden()
    {
        QFETCH(QString, file);
        const OJson golden = readJsonFile(file);
        const ProxyProfile profile = parsed(golden["text"]);
        const QString tag = fromStd(golden.value("tag", std::string("proxy")));
        const bool fragment = golden.value("fragment", false);
        // Null and a missing key both mean Mux off. The protocol is then still set to "h2mux",
        // which the extra export with Mux on uses further down.
        const bool mux = golden.contains("mux") && golden["mux"].is_string();
        const QString muxProtocol = mux ? fromStd(golden["mux"].get<std::string>()) : QStringLiteral("h2mux");
        // WireGuard has to go through the endpoint function, since toSingBoxOutbound throws for it
        // (see wireguardIsNeverAnOutbound). A profile that carries a raw outbound takes the
        // outbound path whatever its type.
        const OJson actual = profile.type == ProxyType::wireguard && !profile.rawOutbound
                                 ? toSingBoxEndpoint(profile, tag)
                                 : toSingBoxOutbound(profile, tag, fragment, mux, muxProtocol);
        checkGolden(file, golden, actual);

        // The same profile inside a whole tunnel configuration goes to the schema check; xhttp is
        // not an engine transport (the tunnel core refuses such configs before starting).
        if (profile.network == QLatin1String("xhttp"))
            return;
        BuildOptions options;
        options.fragment = fragment;
        options.mux = mux;
        options.muxProtocol = muxProtocol;
        exportConfig(QStringLiteral("outbound-") + QFileInfo(file).completeBaseName(), SingBoxBuilder::build(options, profile));
        // And with Mux on, whatever the golden says: the engine must accept every outbound type then.
        if (!mux) {
            // The "-mux" ending keeps both exports of one golden file: "tuic.json" with Mux off
            // gives "outbound-tuic.json" and "outbound-tuic-mux.json".
            options.mux = true;
            exportConfig(QStringLiteral("outbound-") + QFileInfo(file).completeBaseName() + QStringLiteral("-mux"),
                         SingBoxBuilder::build(options, profile));
        }
    }

    // Mux adds "multiplex" only where the outbound has the field: not to the protocols that
    // multiplex by themselves.
    void multiplexOnlyWhereSupported_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("multiplexed");
        const QDir dir(goldenDir(QStringLiteral("outbound")));
        // These rows borrow only the "text" of the golden files, by fixed name, so renaming one of
        // those files breaks this test too.
        QTest::newRow("vless") << dir.filePath(QStringLiteral("vless-plain-tcp.json")) << true;
        QTest::newRow("shadowsocks") << dir.filePath(QStringLiteral("shadowsocks.json")) << true;
        QTest::newRow("anytls") << dir.filePath(QStringLiteral("anytls.json")) << false;
        QTest::newRow("hysteria2") << dir.filePath(QStringLiteral("hy2-plain.json")) << false;
        QTest::newRow("tuic") << dir.filePath(QStringLiteral("tuic.json")) << false;
    }
    void multiplexOnlyWhereSupported()
    {
        QFETCH(QString, file);
        QFETCH(bool, multiplexed);
        const ProxyProfile profile = parsed(readJsonFile(file)["text"]);
        const OJson o = toSingBoxOutbound(profile, QStringLiteral("proxy"), false, true, QStringLiteral("h2mux"));
        QCOMPARE(o.contains("multiplex"), multiplexed);
    }

    void buildGolden_data() { addGoldenRows(QStringLiteral("build")); }

    // {"text", "settings": AppSettings JSON, "expected"}
    void buildGolden()
    {
        QFETCH(QString, file);
        const OJson golden = readJsonFile(file);
        const auto settings = AppSettings::fromJson(golden.value("settings", OJson::object()));
        // Settings that are refused must stop the test here, before the dereference below. A
        // golden file without "settings" passes an empty object and so gets the defaults.
        QVERIFY(settings);
        const OJson actual = SingBoxBuilder::build(BuildOptions::fromSettings(*settings), parsed(golden["text"]));
        checkGolden(file, golden, actual);
        exportConfig(QStringLiteral("build-") + QFileInfo(file).completeBaseName(), actual);
    }

    void pingGolden_data() { addGoldenRows(QStringLiteral("ping")); }

    // {"texts": [...], "expected": {"config", "tags"}}
    void pingGolden()
    {
        QFETCH(QString, file);
        const OJson golden = readJsonFile(file);
        // A text that does not parse stays in the list as an empty entry. Dropping it would shift
        // the later profiles, and the tags could no longer be matched to the texts by index.
        QList<std::optional<ProxyProfile>> profiles;
        for (const auto &t : golden["texts"])
            profiles << ConfigParser::parse(fromStd(t.get<std::string>()));
        const OJson actual = SingBoxBuilder::buildPing(profiles);
        checkGolden(file, golden, actual);
        QCOMPARE(actual["tags"].size(), profiles.size());
        // Only the "config" part is meant for the engine; "tags" is the caller's index and would
        // not belong in a file for the schema check.
        exportConfig(QStringLiteral("ping-") + QFileInfo(file).completeBaseName(), actual["config"]);
    }

    void dnsServer_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("detour");
        QTest::addColumn<QString>("expected");
        // The address is trimmed before it is judged, so two spaces count as empty. As in the
        // other rows, a "direct" detour is left out of the result, while "proxy" is written.
        QTest::newRow("empty is local") << "local-dns" << "  " << "direct" << "{\"tag\":\"local-dns\",\"type\":\"local\"}";
        QTest::newRow("local") << "local-dns" << "local" << "direct" << "{\"tag\":\"local-dns\",\"type\":\"local\"}";
        // A fakeip server gets no detour, even though this row asks for "proxy".
        QTest::newRow("fakeip") << "f" << "fakeip" << "proxy" << "{\"tag\":\"f\",\"type\":\"fakeip\"}";
        QTest::newRow("plain ip") << "local-dns" << "1.1.1.1" << "direct"
                                  << "{\"tag\":\"local-dns\",\"type\":\"udp\",\"server\":\"1.1.1.1\"}";
        QTest::newRow("plain ip with port, proxied") << "proxy-dns" << "8.8.8.8:53" << "proxy"
                                                     << "{\"tag\":\"proxy-dns\",\"type\":\"udp\",\"server\":\"8.8.8.8\",\"server_port\":53,\"detour\":\"proxy\"}";
        // Several colons without brackets cannot be split into host and port, so the whole text
        // becomes the server. The bracketed row below shows the form that can carry a port.
        QTest::newRow("bare ipv6 keeps whole text") << "local-dns" << "2001:4860:4860::8888" << "direct"
                                                    << "{\"tag\":\"local-dns\",\"type\":\"udp\",\"server\":\"2001:4860:4860::8888\"}";
        QTest::newRow("bracketed v6 with port") << "proxy-dns" << "[2606:4700::1111]:53" << "proxy"
                                                << "{\"tag\":\"proxy-dns\",\"type\":\"udp\",\"server\":\"2606:4700::1111\",\"server_port\":53,\"detour\":\"proxy\"}";
        // With no closing bracket there is nothing to split, and the text is kept whole, bracket
        // included.
        QTest::newRow("bracket without close") << "local-dns" << "[::1" << "direct"
                                               << "{\"tag\":\"local-dns\",\"type\":\"udp\",\"server\":\"[::1\"}";
        QTest::newRow("tls host port, local tag") << "local-dns" << "tls://dns.example.com:853" << "direct"
                                                  << "{\"tag\":\"local-dns\",\"type\":\"tls\",\"server\":\"dns.example.com\",\"server_port\":853}";
        // A server given by host name needs another server to look that name up, hence
        // "domain_resolver". The row above has none because its own tag is "local-dns", and it
        // would have to resolve itself.
        QTest::newRow("tls host, other tag resolves locally") << "proxy-dns" << "tls://dns.example.com" << "proxy"
                                                              << "{\"tag\":\"proxy-dns\",\"type\":\"tls\",\"server\":\"dns.example.com\",\"domain_resolver\":\"local-dns\",\"detour\":\"proxy\"}";
        QTest::newRow("https with path") << "proxy-dns" << "https://1.1.1.1/dns-query" << "proxy"
                                         << "{\"tag\":\"proxy-dns\",\"type\":\"https\",\"server\":\"1.1.1.1\",\"path\":\"/dns-query\",\"detour\":\"proxy\"}";
        // The scheme is matched without regard to case. A path of just "/" is dropped, while
        // "/dns-query" in the row above is kept.
        QTest::newRow("https path of a lone slash dropped") << "proxy-dns" << "HTTPS://1.1.1.1/" << "proxy"
                                                            << "{\"tag\":\"proxy-dns\",\"type\":\"https\",\"server\":\"1.1.1.1\",\"detour\":\"proxy\"}";
        QTest::newRow("h3") << "proxy-dns" << "h3://dns.example.com:8443/q" << "proxy"
                            << "{\"tag\":\"proxy-dns\",\"type\":\"h3\",\"server\":\"dns.example.com\",\"server_port\":8443,\"path\":\"/q\",\"domain_resolver\":\"local-dns\",\"detour\":\"proxy\"}";
        QTest::newRow("http3 is h3") << "proxy-dns" << "http3://9.9.9.9/dns-query" << "proxy"
                                     << "{\"tag\":\"proxy-dns\",\"type\":\"h3\",\"server\":\"9.9.9.9\",\"path\":\"/dns-query\",\"detour\":\"proxy\"}";
        // A path is kept for https and h3 only; for tcp it is cut off, and the port before it is
        // still read.
        QTest::newRow("tcp drops the path") << "local-dns" << "tcp://1.1.1.1:53/path" << "direct"
                                            << "{\"tag\":\"local-dns\",\"type\":\"tcp\",\"server\":\"1.1.1.1\",\"server_port\":53}";
        QTest::newRow("quic") << "local-dns" << "quic://94.140.14.14" << "direct"
                              << "{\"tag\":\"local-dns\",\"type\":\"quic\",\"server\":\"94.140.14.14\"}";
        QTest::newRow("dhcp direct") << "local-dns" << "dhcp://auto" << "direct" << "{\"tag\":\"local-dns\",\"type\":\"dhcp\"}";
        // Whatever follows the dhcp scheme is dropped, so no server is written, but unlike fakeip
        // the detour stays.
        QTest::newRow("dhcp proxied") << "proxy-dns" << "DHCP://eth0/x" << "proxy"
                                      << "{\"tag\":\"proxy-dns\",\"type\":\"dhcp\",\"detour\":\"proxy\"}";
        QTest::newRow("unknown scheme is udp") << "local-dns" << "sdns://1.2.3.4:5353" << "direct"
                                               << "{\"tag\":\"local-dns\",\"type\":\"udp\",\"server\":\"1.2.3.4\",\"server_port\":5353}";
        // A port that is not a number is left out, yet the host before it is still used.
        QTest::newRow("port not an integer") << "local-dns" << "udp://1.2.3.4:abc" << "direct"
                                             << "{\"tag\":\"local-dns\",\"type\":\"udp\",\"server\":\"1.2.3.4\"}";
        // A colon in first place has no host before it, so the text is not split and 53 does not
        // become the port.
        QTest::newRow("leading colon") << "local-dns" << ":53" << "direct"
                                       << "{\"tag\":\"local-dns\",\"type\":\"udp\",\"server\":\":53\"}";
        QTest::newRow("host name without scheme") << "proxy-dns" << "dns.google" << "proxy"
                                                  << "{\"tag\":\"proxy-dns\",\"type\":\"udp\",\"server\":\"dns.google\",\"domain_resolver\":\"local-dns\",\"detour\":\"proxy\"}";
    }

    void dnsServer()
    {
        QFETCH(QString, tag);
        QFETCH(QString, address);
        QFETCH(QString, detour);
        QFETCH(QString, expected);
        // Comparing the dumped text fixes the key order as well: tag, type, server, server_port,
        // path, domain_resolver, detour, with the unused ones left out.
        QCOMPARE(dumpJson(SingBoxBuilder::dnsServer(tag, address, detour)), expected);
    }

    void isIp_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ip");
        QTest::newRow("v4") << "10.0.0.1" << true;
        QTest::newRow("v4 edge") << "255.0.0.255" << true;
        QTest::newRow("octet above 255") << "1.2.3.256" << false;
        QTest::newRow("three parts") << "1.2.3" << false;
        QTest::newRow("host") << "example.com" << false;
        // For text with a colon this is not a full IPv6 check: one colon is enough. Only the
        // dotted form is examined, as four numeric parts of at most 255.
        QTest::newRow("any colon counts") << "a:b" << true;
        QTest::newRow("letters in part") << "1.2.3.x" << false;
    }

    void isIp()
    {
        QFETCH(QString, text);
        QFETCH(bool, ip);
        QCOMPARE(SingBoxBuilder::isIp(text), ip);
    }

    void wireguardIsNeverAnOutbound()
    {
        const auto wg = ConfigParser::parse(QStringLiteral("wg://cHJpdmF0ZQ==@1.2.3.4:51820?publickey=cGVlcg==&address=10.0.0.2"));
        QVERIFY(wg);
        // Only EngineStateError is caught, and its whole message is compared, so both the type and
        // the wording of the error are fixed here.
        try {
            toSingBoxOutbound(*wg, QStringLiteral("proxy"));
            QFAIL("no error for a WireGuard outbound");
        } catch (const EngineStateError &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("WireGuard must be emitted via toSingBoxEndpoint() into the config's `endpoints` array, not as an outbound."));
        }
    }

    void asPrefix_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        // A bare address gets the prefix of a single host, 32 bits for IPv4 and 128 for IPv6,
        // after the spaces around it are trimmed.
        QTest::newRow("v4") << " 10.0.0.2 " << "10.0.0.2/32";
        QTest::newRow("v6") << "fd00::2" << "fd00::2/128";
        QTest::newRow("has prefix") << "10.0.0.2/24" << "10.0.0.2/24";
        // Blank input must not become "/32", which would be a prefix without an address.
        QTest::newRow("empty stays empty") << "  " << "";
    }

    void asPrefix()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(outbound::asPrefix(address), expected);
    }

    void multiplexProtocol_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("written");
        QTest::newRow("smux") << "smux" << "smux";
        QTest::newRow("yamux") << "yamux" << "yamux";
        // Names are matched exactly, and one that is not known is replaced by "h2mux" instead of
        // being passed on to the engine.
        QTest::newRow("unknown becomes h2mux") << "quic" << "h2mux";
        QTest::newRow("case matters") << "SMUX" << "h2mux";
    }

    void multiplexProtocol()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, written);
        const OJson m = outbound::multiplex(protocol);
        // Only the protocol varies between rows; "enabled" and the limit of 8 streams are the same
        // for each of them.
        QCOMPARE(dumpJson(m), QStringLiteral("{\"enabled\":true,\"protocol\":\"%1\",\"max_streams\":8}").arg(written));
    }
};

// Runs on a core application without a window system. The .moc include below has to stay, because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEngineConfig)
#include "tst_EngineConfig.moc"
