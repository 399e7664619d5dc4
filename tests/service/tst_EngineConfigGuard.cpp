/*
 * Checks vetEngineConfig from both sides: configurations it must refuse, and configurations it
 * must let through, rewritten or untouched. The function takes a parsed document and a working
 * directory, may change the document in place, and returns a reason when it refuses. Qt Test fills
 * a table from each function ending in _data, then runs the test of the same name once per row.
 * The refused rows look at the text of the reason, while the other two tests compare the document
 * after the call. Nothing is started and no file is written, so names in the rows are judged as
 * text.
 */
#include "service/EngineConfigGuard.h"
#include "util/JsonRead.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace zelvo;
using zelvo::service::vetEngineConfig;

// Rows whose JSON holds "//" are ordinary string literals: moc reads "//" inside a raw string as
// the start of a comment.
namespace {

// The rows spell this path out in their input and in their expected text, so a change here has to
// be made there too. No test creates the directory.
const QString kWorkDir = QStringLiteral("/run/zelvonet/engine-x1");

OJson json(const char *text)
{
    // A literal that does not parse ends the whole program through qFatal, so a typing mistake in
    // a row cannot pass for a refusal by the guard.
    auto read = readJsonText(QByteArray(text));
    if (!read.value)
        qFatal("test JSON does not parse: %s", text);
    return *read.value;
}

} // namespace

class TestEngineConfigGuard : public QObject
{
    Q_OBJECT

private slots:
    // Configurations naming files outside the engine's directory, programs, or other programs'
    // options: refused, naming the member and saying why.
    void refused_data()
    {
        // The values streamed into each row must follow this column order and these types. An
        // empty member means that the reason names no member, and then only its wording is
        // checked.
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("why");

        const QString outside = QStringLiteral("outside the engine's own directory");
        QTest::newRow("log output in /etc")
            << QByteArray(R"({"log":{"level":"info","output":"/etc/cron.d/zelvo"},"outbounds":[{"type":"direct","tag":"d"}]})")
            << "log.output" << outside;
        // Joined to the working directory, this name resolves to /run/etc/profile.d/x.sh: the two
        // ".." remove engine-x1 and zelvonet. That is not /etc, but it is still outside.
        QTest::newRow("log output climbing out by ..")
            << QByteArray(R"({"log":{"output":"../../etc/profile.d/x.sh"}})") << "log.output" << outside;
        // The text begins with the working directory, so comparing prefixes before resolving ".."
        // would accept it. The three ".." take away engine-x1, zelvonet and run, which leaves
        // /etc/x.
        QTest::newRow("absolute name climbing back out of the directory")
            << QByteArray(R"({"log":{"output":"/run/zelvonet/engine-x1/../../../etc/x"}})") << "log.output" << outside;
        // Comparing with the directory name alone would match here, because "engine-x1" is also
        // the start of "engine-x1-other". The match has to end at a path separator.
        QTest::newRow("directory beside it sharing its name as a prefix")
            << QByteArray(R"({"log":{"output":"/run/zelvonet/engine-x1-other/log"}})") << "log.output" << outside;
        QTest::newRow("cache file in another user's home")
            << QByteArray(R"({"experimental":{"cache_file":{"enabled":true,"path":"/home/other/.cache/box.db"}}})")
            << "experimental.cache_file.path" << outside;
        QTest::newRow("outbound certificate path")
            << QByteArray(R"({"outbounds":[{"type":"direct","tag":"d"},{"type":"vless","tag":"p","server":"a.example","server_port":443,
                  "tls":{"enabled":true,"certificate_path":"/home/other/ca.pem"}}]})")
            << "outbounds[1].tls.certificate_path" << outside;
        QTest::newRow("inbound key path")
            << QByteArray(R"({"inbounds":[{"type":"trojan","tag":"t","tls":{"enabled":true,"key_path":"/etc/ssl/private/k.pem"}}]})")
            << "inbounds[0].tls.key_path" << outside;
        QTest::newRow("ECH configuration path")
            << QByteArray(R"({"outbounds":[{"type":"trojan","tag":"t","tls":{"ech":{"enabled":true,"config_path":"/root/ech.pem"}}}]})")
            << "outbounds[0].tls.ech.config_path" << outside;
        QTest::newRow("ACME data directory")
            << QByteArray(R"({"inbounds":[{"type":"vless","tag":"v","tls":{"acme":{"domain":["a.example"],"data_directory":"/var/lib/acme"}}}]})")
            << "inbounds[0].tls.acme.data_directory" << outside;
        QTest::newRow("trusted certificate directory")
            << QByteArray(R"({"certificate":{"store":"system","certificate_directory_path":"/etc/ssl/private"}})")
            << "certificate.certificate_directory_path" << outside;
        // The first entry is a harmless relative name, so this row holds only if the entries after
        // it are looked at as well. The reason must give the index, counted from 0.
        QTest::newRow("one bad name in a list of certificate paths")
            << QByteArray(R"({"certificate":{"certificate_path":["ca.pem","/home/other/ca.pem"]}})")
            << "certificate.certificate_path[1]" << outside;
        QTest::newRow("local rule set")
            << QByteArray("{\"route\":{\"rule_set\":[{\"type\":\"remote\",\"tag\":\"r\",\"format\":\"binary\","
                          "\"url\":\"https://a.example/r.srs\"},"
                          "{\"type\":\"local\",\"tag\":\"l\",\"format\":\"binary\",\"path\":\"/var/lib/other/ir.srs\"}]}}")
            << "route.rule_set[1].path" << outside;
        // The type of the server decides what "path" means. For "hosts" it is a file and is
        // refused here; for "https" it is part of a URL, and an accepted row lets /etc/passwd
        // through.
        QTest::newRow("hosts file of a DNS server")
            << QByteArray(R"({"dns":{"servers":[{"type":"hosts","tag":"h","path":["/etc/shadow"]}]}})")
            << "dns.servers[0].path[0]" << outside;
        QTest::newRow("SSH private key")
            << QByteArray(R"({"outbounds":[{"type":"ssh","tag":"s","server":"a.example","private_key_path":"/root/.ssh/id_ed25519"}]})")
            << "outbounds[0].private_key_path" << outside;
        QTest::newRow("Tailscale state directory")
            << QByteArray(R"({"endpoints":[{"type":"tailscale","tag":"ts","state_directory":"/var/lib/tailscale"}]})")
            << "endpoints[0].state_directory" << outside;
        QTest::newRow("DERP mesh key file")
            << QByteArray(R"({"services":[{"type":"derp","tag":"d","mesh_psk_file":"/etc/derp.key"}]})")
            << "services[0].mesh_psk_file" << outside;
        // A relative "sh" would land inside the working directory, so the rule about outside names
        // would not catch it. The expected reason is therefore a different one.
        QTest::newRow("program to run, even by a bare name")
            << QByteArray(R"({"outbounds":[{"type":"tor","tag":"tor","executable_path":"sh"}]})")
            << "outbounds[0].executable_path" << QStringLiteral("program to run");
        // The file name sits inside a free-form option value, not in a member of its own, so the
        // member is refused as a whole and the reason names "torrc" rather than "Log".
        QTest::newRow("Tor options")
            << QByteArray(R"({"outbounds":[{"type":"tor","tag":"tor","torrc":{"Log":"notice file /etc/motd"}}]})")
            << "outbounds[0].torrc" << QStringLiteral("can name files");
        // Here masquerade is a plain string and the reason must quote its value. In the next row
        // it is an object, and the reason points at its directory member instead.
        QTest::newRow("file server masquerade")
            << QByteArray("{\"inbounds\":[{\"type\":\"hysteria2\",\"tag\":\"h\",\"masquerade\":\"file:///etc\"}]}")
            << "inbounds[0].masquerade" << QStringLiteral("\"file:///etc\"");
        QTest::newRow("file server masquerade directory")
            << QByteArray(R"({"inbounds":[{"type":"hysteria2","tag":"h","masquerade":{"type":"file","directory":"/home"}}]})")
            << "inbounds[0].masquerade.directory" << outside;
        // The top level is an array, so there is no member to name and the member column stays
        // empty, although the object inside would be harmless.
        QTest::newRow("not an object") << QByteArray(R"([{"log":{}}])") << "" << QStringLiteral("not a JSON object");
    }

    void refused()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, member);
        QFETCH(QString, why);
        OJson doc = json(config.constData());
        const auto reason = vetEngineConfig(doc, kWorkDir);
        // Has to come before the reason is dereferenced: on failure the macro returns from the
        // test, so the lines below always have a value.
        QVERIFY2(reason, "the configuration was let through");
        // The added space makes the member name match in full. A reason starting with
        // "outbounds[0].torrc.Log " would not satisfy a row that expects "outbounds[0].torrc".
        if (!member.isEmpty())
            QVERIFY2(reason->startsWith(member + QLatin1Char(' ')), qPrintable(*reason));
        QVERIFY2(reason->contains(why), qPrintable(*reason));
    }

    // What passes: names inside the directory (relative ones made absolute there), the engine's
    // standard streams, and the many "path" members that are not files; the client's control
    // API is dropped for the service's own.
    void accepted_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("relative log file")
            << QByteArray(R"({"log":{"level":"debug","output":"box.log"}})")
            << QByteArray(R"({"log":{"level":"debug","output":"/run/zelvonet/engine-x1/box.log"}})");
        QTest::newRow("log to the standard error")
            << QByteArray(R"({"log":{"output":"stderr"}})") << QByteArray(R"({"log":{"output":"stderr"}})");
        QTest::newRow("absolute name inside the directory")
            << QByteArray(R"({"experimental":{"cache_file":{"enabled":true,"path":"/run/zelvonet/engine-x1/c.db"}}})")
            << QByteArray(R"({"experimental":{"cache_file":{"enabled":true,"path":"/run/zelvonet/engine-x1/c.db"}}})");
        // An enabled cache file gets an explicit path, cache.db in the working directory. The next
        // row has the cache disabled, and no path is added there.
        QTest::newRow("enabled cache file without a path")
            << QByteArray(R"({"experimental":{"cache_file":{"enabled":true,"store_fakeip":true}}})")
            << QByteArray(R"({"experimental":{"cache_file":{"enabled":true,"store_fakeip":true,"path":"/run/zelvonet/engine-x1/cache.db"}}})");
        // The whole clash_api object goes, and its external_ui of "/" does not lead to a refusal.
        // The experimental object stays with what is left in it.
        QTest::newRow("client's control API dropped")
            << QByteArray(R"({"experimental":{"clash_api":{"external_controller":"0.0.0.0:9090","external_ui":"/","secret":"s"},
                  "cache_file":{"enabled":false}}})")
            << QByteArray(R"({"experimental":{"cache_file":{"enabled":false}}})");
        // Names are cleaned as well as made absolute: "rules/./ir.srs" must come out as
        // "rules/ir.srs" below the working directory.
        QTest::newRow("relative local rule set and certificate list")
            << QByteArray(R"({"route":{"rule_set":[{"type":"local","tag":"l","path":"rules/./ir.srs"}]},"certificate":{"certificate_path":["ca.pem"]}})")
            << QByteArray(R"({"route":{"rule_set":[{"type":"local","tag":"l","path":"/run/zelvonet/engine-x1/rules/ir.srs"}]},)"
                          R"("certificate":{"certificate_path":["/run/zelvonet/engine-x1/ca.pem"]}})");
        // One document serves as both input and expected output, so any rewriting shows. It uses
        // names that would be refused as files, in members that hold URL paths, inline certificate
        // text, a boolean or a program to match.
        const QByteArray notFiles = R"({"dns":{"servers":[{"type":"https","tag":"doh","server":"1.1.1.1","path":"/etc/passwd"}]},)"
                                    R"("outbounds":[{"type":"vless","tag":"p","transport":{"type":"ws","path":"/etc/shadow"},)"
                                    R"("tls":{"enabled":true,"certificate":["-----BEGIN CERTIFICATE-----"],"tcp_multi_path":false}}],)"
                                    R"("route":{"rules":[{"process_path":["/usr/bin/firefox"],"outbound":"p"}]}})";
        QTest::newRow("HTTP paths, inline certificates and matched process paths") << notFiles << notFiles;
    }

    void accepted()
    {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, expected);
        OJson doc = json(config.constData());
        const auto reason = vetEngineConfig(doc, kWorkDir);
        QVERIFY2(!reason, qPrintable(reason.value_or(QString())));
        // The expected text is parsed and dumped in the same way as the result, so spacing in the
        // rows makes no difference.
        QCOMPARE(dumpJson(doc), dumpJson(json(expected.constData())));
    }

    // The app's own tunnel configurations (the engine goldens: whole tunnels, and every outbound
    // kind) pass unchanged. The ping engine's configurations never reach the service.
    void appConfigs_data()
    {
        QTest::addColumn<QString>("file");
        // With the variable unset the name is empty, which QDir takes as the current directory.
        const QDir golden(qEnvironmentVariable("ZELVO_GOLDEN_DIR"));
        int rows = 0;
        for (const QString &kind : {QStringLiteral("build"), QStringLiteral("outbound")}) {
            const QDir dir(golden.filePath(kind));
            for (const QString &f : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
                QTest::newRow(qPrintable(kind + QLatin1Char('/') + f)) << dir.filePath(f);
                ++rows;
            }
        }
        // Guards against a golden directory that is misplaced or empty, where no configuration
        // would be checked at all. One file in either folder satisfies it.
        QVERIFY2(rows > 0, qPrintable(QStringLiteral("no golden files under ") + golden.path()));
    }

    void appConfigs()
    {
        QFETCH(QString, file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Parsed directly and not through json(), so that an unreadable golden file fails its own
        // row with the parser's error and the remaining rows still run.
        const auto read = readJsonText(f.readAll());
        QVERIFY2(read.value, qPrintable(read.error));
        OJson config = (*read.value)["expected"];
        // Files in the outbound folder expect a single outbound, not a whole configuration. It is
        // wrapped so that {"type":"direct"} becomes {"outbounds":[{"type":"direct"}]}, the shape
        // the guard walks.
        if (file.contains(QLatin1String("/outbound/")))
            config = OJson{{"outbounds", OJson::array({config})}};
        QVERIFY(config.is_object());
        // Taken before the call because the guard edits the document in place; afterwards there
        // would be nothing left to compare with.
        const QString before = dumpJson(config);
        const auto reason = vetEngineConfig(config, kWorkDir);
        QVERIFY2(!reason, qPrintable(reason.value_or(QString())));
        QCOMPARE(dumpJson(config), before);
    }
};

QTEST_GUILESS_MAIN(TestEngineConfigGuard)
#include "tst_EngineConfigGuard.moc"
