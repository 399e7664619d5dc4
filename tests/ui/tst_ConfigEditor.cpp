// The advanced config editor and its form without a window: names carried by links, the form's
// sections per protocol, flush and reload, and the editor's tabs, fields, notices and saves
// played as short scripts of user steps.

#include "ConfigEditor.h"

#include <QSignalSpy>
#include <QTest>

using namespace zelvo;
using namespace zelvo::configedit;

namespace {

// Encodes with the standard alphabet and keeps the trailing "=" padding. The expected vmess and ss
// links are compared character by character, so they need exactly this form.
QString b64(const char *text) { return QString::fromLatin1(QByteArray(text).toBase64()); }

// One value shared by the links below and the JSON text expected in the editor scripts, so both
// sides of those comparisons change together.
const QString uuid = QStringLiteral("11111111-2222-3333-4444-555555555555");

// A link that survives a trip through the form without any change. Its parameters stand in the
// order in which the form writes them, because the scripts compare whole strings.
QString realityLink()
{
    // The "%20" in the name also looks like a place marker to arg(). A single arg() call replaces
    // only the lowest-numbered marker, here %1, so "%20" stays; a second chained arg() would
    // overwrite it.
    return QStringLiteral("vless://%1@h.example:443?security=reality&type=tcp&encryption=none&sni=www.example.com"
                          "&fp=chrome&pbk=K&sid=ab&flow=xtls-rprx-vision#Reality%20one")
        .arg(uuid);
}

// A WireGuard configuration with a comment line: "#" inside text that is not a link.
const QString wireguardIni = QStringLiteral("[Interface]\nPrivateKey = cHJmvmE5OLnzgA==\nAddress = 10.7.0.2/32\n\n"
                                            "[Peer]\n# office gateway\nPublicKey = cHVibGlja2V5\n"
                                            "Endpoint = 127.0.0.1:51820\nAllowedIPs = 0.0.0.0/0");

// A whole engine configuration: it holds "://" and "#", and is still not a link.
const QString engineJson = QStringLiteral(
    "{\"outbounds\":[{\"type\":\"vless\",\"tag\":\"proxy#1\",\"server\":\"127.0.0.1\",\"server_port\":443,\"uuid\":\"u\"}],"
    "\"route\":{\"rule_set\":[{\"tag\":\"geoip\",\"type\":\"remote\",\"url\":\"https://rules.example/geoip.srs\"}]}}");

// Turns a property value into the text a script step is compared with. An unknown property name
// gives an invalid QVariant, which becomes "", so spell the key with care in checks that expect an
// empty value.
QString text(const QVariant &value)
{
    // Flags get a fixed spelling here, which steps such as "?form.showSni=false" rely on.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table of rows over which the slot of the same base name is then run, once per row.
class TestConfigEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void remarkFromUri_data();
    void remarkFromUri();
    void withRemark_data();
    void withRemark();
    void formSections_data();
    void formSections();
    void formSaveAndChoices();
    void flushReloadRoundTrip_data();
    void flushReloadRoundTrip();
    void editorScripts_data();
    void editorScripts();
};

void TestConfigEditor::remarkFromUri_data()
{
    // The column names and types must match the QFETCH lines of the test slot, which look the
    // values up by name at run time.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("name");
    QTest::newRow("percent-decoded") << QStringLiteral("vless://u@h:1?type=tcp#My%20VPN") << QStringLiteral("My VPN");
    QTest::newRow("non-Latin") << QStringLiteral("ss://x@h:1#%D8%B3%D8%B1%D9%88%D8%B1") << QStringLiteral("سرور");
    // The name starts after the first "#" and runs to the end. In "a#b%23c" the second "#" is part
    // of the name and "%23" decodes to another one, which gives "a#b#c".
    QTest::newRow("after the first #") << QStringLiteral("trojan://p@h:1#a#b%23c") << QStringLiteral("a#b#c");
    // The "%" has no two hex digits after it, so there is nothing to decode and the text is kept
    // as it stands.
    QTest::newRow("undecodable kept raw") << QStringLiteral("trojan://p@h:1#100%") << QStringLiteral("100%");
    // The bytes FF and FE never occur in UTF-8. Decoding them would put replacement characters in
    // the name, so the encoded text is returned instead.
    QTest::newRow("not UTF-8 kept raw") << QStringLiteral("trojan://p@h:1#%FF%FE") << QStringLiteral("%FF%FE");
    // Blanks and line breaks before the scheme, as a paste may bring them, do not stop the text
    // from counting as a link.
    QTest::newRow("leading blanks") << QStringLiteral("  \nhy2://p@h:1#n") << QStringLiteral("n");
    QTest::newRow("no #") << QStringLiteral("vless://u@h:1") << QString();
    // An empty name and a missing one give the same result, since a null QString compares equal to
    // an empty one.
    QTest::newRow("nothing after #") << QStringLiteral("vless://u@h:1#") << QString();
    QTest::newRow("INI comment is no name") << wireguardIni << QString();
    QTest::newRow("JSON is no name") << engineJson << QString();
}

void TestConfigEditor::remarkFromUri()
{
    QFETCH(QString, link);
    QFETCH(QString, name);
    // The qualification is needed: inside the class, the plain name finds the test slot and hides
    // the free function, in spite of the using directive above.
    QCOMPARE(configedit::remarkFromUri(link), name);
}

// Each row gives a link, the name to put on it and the whole text expected back, so a change to
// any part other than the name fails too.
void TestConfigEditor::withRemark_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");
    QTest::newRow("replaces the name") << QStringLiteral("vless://u@h:1?a=b#old") << QStringLiteral("new name")
                                       << QStringLiteral("vless://u@h:1?a=b#new%20name");
    // The name is trimmed before it is encoded: "  Home  " ends up as "#Home", without "%20"
    // around it.
    QTest::newRow("adds a name") << QStringLiteral("hysteria2://p@h:1") << QStringLiteral("  Home  ")
                                 << QStringLiteral("hysteria2://p@h:1#Home");
    // Everything from the first "#" on is the old name, so "#old#more" goes as a whole and no bare
    // "#" is left behind.
    QTest::newRow("blank name removes it") << QStringLiteral("vless://u@h:1#old#more") << QStringLiteral("   ")
                                           << QStringLiteral("vless://u@h:1");
    // Each letter becomes its UTF-8 bytes, two per letter here, and the space becomes "%20" rather
    // than "+".
    QTest::newRow("non-Latin encoded") << QStringLiteral("ss://x@h:1#a") << QStringLiteral("سرور من")
                                       << QStringLiteral("ss://x@h:1#%D8%B3%D8%B1%D9%88%D8%B1%20%D9%85%D9%86");
    // These characters have a meaning of their own in a URI, so they must be escaped. A bare "#"
    // would still read back correctly, but the link is expected in its fully encoded form.
    QTest::newRow("reserved characters encoded") << QStringLiteral("ss://x@h:1") << QStringLiteral("a#b/c?d&e")
                                                 << QStringLiteral("ss://x@h:1#a%23b%2Fc%3Fd%26e");
    // Only the name is trimmed; the blank before the link stays, since the function replaces the
    // part after "#" and nothing else.
    QTest::newRow("leading blanks kept") << QStringLiteral(" vless://u@h:1") << QStringLiteral("n")
                                         << QStringLiteral(" vless://u@h:1#n");
    QTest::newRow("INI unchanged") << wireguardIni << QStringLiteral("Office") << wireguardIni;
    QTest::newRow("JSON unchanged") << engineJson << QStringLiteral("Office") << engineJson;
    // A "#" alone does not make a link: without a scheme the text is returned as it came, and the
    // name is dropped.
    QTest::newRow("plain text unchanged") << QStringLiteral("hello #world") << QStringLiteral("x")
                                          << QStringLiteral("hello #world");
}

void TestConfigEditor::withRemark()
{
    QFETCH(QString, link);
    QFETCH(QString, name);
    QFETCH(QString, result);
    QCOMPARE(configedit::withRemark(link, name), result);
}

// Which sections and fields the form shows for a protocol, security and transport.
void TestConfigEditor::formSections_data()
{
    // "shown" lists the flags that must be on, separated by spaces and in the order of the flags
    // table in formSections(). A new flag has to be put at the same place in both.
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("security");
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("shown");
    QTest::newRow("vless reality tcp") << "vless" << "reality" << "tcp" << "uuid security sni reality transport flow";
    // The httpupgrade transport brings up path and host, as ws does, and tls brings up the SNI
    // without the reality fields.
    QTest::newRow("vless tls httpupgrade") << "vless" << "tls" << "httpupgrade" << "uuid security sni transport pathHost flow";
    // With security "none" the SNI field goes, while the security choice itself stays so that it
    // can be turned on again. The xhttp transport shows neither path and host nor a service name.
    QTest::newRow("vless none xhttp") << "vless" << "none" << "xhttp" << "uuid security transport flow";
    QTest::newRow("vmess tls ws") << "vmess" << "tls" << "ws" << "uuid security sni transport pathHost";
    QTest::newRow("trojan none grpc") << "trojan" << "none" << "grpc" << "security transport serviceName";
    // Shadowsocks hides security and transport altogether, so the reality and ws choices must not
    // bring up their own fields either.
    QTest::newRow("shadowsocks over reality ws") << "shadowsocks" << "reality" << "ws" << "method";
    // Hysteria2 keeps the security sections but has no transport choice, so grpc does not bring up
    // the service name.
    QTest::newRow("hysteria2 reality grpc") << "hysteria2" << "reality" << "grpc" << "security sni reality";
}

void TestConfigEditor::formSections()
{
    QFETCH(QString, protocol);
    QFETCH(QString, security);
    QFETCH(QString, transport);
    QFETCH(QString, shown);
    ConfigForm form;
    form.setProtocol(protocol);
    form.setSecurity(security);
    form.setTransport(transport);
    // The choices are kept even where the protocol hides them: the Shadowsocks row still reads
    // back "reality" and "ws".
    QCOMPARE(form.protocol(), protocol);
    QCOMPARE(form.security(), security);
    QCOMPARE(form.transport(), transport);
    const std::pair<const char *, bool> flags[] = {
        {"uuid", form.credentialIsUuid()}, {"method", form.showMethod()},
        {"security", form.showSecurity()}, {"sni", form.showSni()},
        {"reality", form.showReality()},   {"transport", form.showTransport()},
        {"pathHost", form.showPathHost()}, {"serviceName", form.showServiceName()},
        {"flow", form.showFlow()},
    };
    // The names of the flags that are on are joined and compared as one string, so a section that
    // shows up without being expected fails the row just as a missing one does.
    QStringList on;
    for (const auto &[name, value] : flags) {
        if (value)
            on.append(QString::fromLatin1(name));
    }
    QCOMPARE(on.join(QLatin1Char(' ')), shown);
}

// The form's own buttons, and choices that change the config at once and clear the error.
void TestConfigEditor::formSaveAndChoices()
{
    ConfigForm form;
    QSignalSpy saved(&form, &ConfigForm::saved);
    QSignalSpy cancelled(&form, &ConfigForm::cancelled);

    // A save that fails validation sets both the message and the key of the field to highlight,
    // and must not emit saved().
    form.save();
    QCOMPARE(form.error(), QStringLiteral("Address is required"));
    QCOMPARE(form.errorField(), QStringLiteral("address"));
    QCOMPARE(saved.count(), 0);

    // The blanks around the address and the name are there on purpose: the link saved at the end
    // must hold "h.example" and "Home" without them.
    form.setAddress(QStringLiteral(" h.example "));
    form.setCredential(QStringLiteral("secret"));
    form.setName(QStringLiteral(" Home "));
    // An unknown protocol is ignored completely: the old one stays and the error is not cleared.
    // The error also outlives the address typed above, since typing a text does not validate the
    // form again.
    form.setProtocol(QStringLiteral("no such protocol"));
    QCOMPARE(form.protocol(), QStringLiteral("vless"));
    QCOMPARE(form.error(), QStringLiteral("Address is required"));
    // A valid choice takes effect at once, without a flush, and clears the error left by the
    // failed save.
    form.setProtocol(QStringLiteral("trojan"));
    QCOMPARE(form.error(), QString());
    QCOMPARE(form.config().type, ProtoKind::trojan);
    // The texts reach the config only through a flush.
    QCOMPARE(form.config().address, QString());

    // The port is held as text, so the setter accepts any value and the range is checked only on
    // save; 70000 lies above the limit of 65535.
    form.setPort(QStringLiteral("70000"));
    form.save();
    QCOMPARE(form.error(), QStringLiteral("Port must be 1..65535"));
    QCOMPARE(form.errorField(), QStringLiteral("port"));
    // Choosing the security clears the message and the field key although the port is still 70000.
    // The error shows the outcome of the last check, not the present state of the fields.
    form.setSecurity(QStringLiteral("none"));
    QCOMPARE(form.error(), QString());
    QCOMPARE(form.errorField(), QString());
    form.setPort(QStringLiteral("8443"));
    // The port is valid again by now, so the empty credential is the error left to report.
    form.setCredential(QString());
    form.save();
    QCOMPARE(form.errorField(), QStringLiteral("credential"));
    form.setCredential(QStringLiteral("secret"));
    form.setTransport(QStringLiteral("ws"));
    form.setPath(QStringLiteral("/ws"));
    // The first save that passes. The path "/ws" is written as "%2Fws", and the signal carries the
    // link first and the plain name second. A count of 1 also proves that the failed saves before
    // it emitted nothing.
    form.save();
    QCOMPARE(form.error(), QString());
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toString(), QStringLiteral("trojan://secret@h.example:8443?type=ws&security=none&path=%2Fws#Home"));
    QCOMPARE(saved.at(0).at(1).toString(), QStringLiteral("Home"));

    // Cancelling emits its own signal and must not save again.
    form.cancel();
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(saved.count(), 1);
}

// A link loaded into the form and flushed again gives the same link: every field goes in and
// comes back out in its place, and what the form does not show (spider path, alter id) stays.
void TestConfigEditor::flushReloadRoundTrip_data()
{
    // The result must equal the link exactly, so each row is written the way the form writes it:
    // parameter order, escapes and defaults included. A link in another order would be reordered
    // and fail.
    QTest::addColumn<QString>("link");
    // "%2Fsp" holds "%2", which arg() could take for a marker; the single arg() call fills %1 only
    // and leaves it alone.
    QTest::newRow("vless reality")
        << QStringLiteral("vless://%1@h.example:443?security=reality&type=tcp&encryption=none&sni=www.example.com&alpn=h2"
                          "&fp=chrome&pbk=K&sid=ab&spx=%2Fsp&flow=xtls-rprx-vision#Reality%20one")
               .arg(uuid);
    QTest::newRow("vless ws tls") << QStringLiteral("vless://u@h:80?security=tls&type=ws&encryption=none&sni=s.example"
                                                    "&fp=firefox&path=%2Fws&host=cdn.example#ws%20one");
    QTest::newRow("vless grpc") << QStringLiteral("vless://u@h:443?security=none&type=grpc&encryption=none&serviceName=svc#g");
    // The whole JSON text is encoded, so key order, spacing and the quotes around "8443" and "4"
    // must come back the same for the two encodings to match.
    QTest::newRow("vmess ws tls")
        << QStringLiteral("vmess://") + b64("{\"v\":\"2\",\"ps\":\"vm\",\"add\":\"h.example\",\"port\":\"8443\",\"id\":\"u\",\"aid\":\"4\","
                                            "\"scy\":\"auto\",\"net\":\"ws\",\"type\":\"none\",\"host\":\"cdn.example\",\"path\":\"/p\","
                                            "\"tls\":\"tls\",\"sni\":\"s.example\",\"alpn\":\"h2\",\"fp\":\"chrome\"}");
    // The credential is "p w" once decoded, and the space must be escaped again on the way out;
    // the same goes for the "ü" in the name.
    QTest::newRow("trojan grpc") << QStringLiteral("trojan://p%20w@h:443?type=grpc&security=tls&sni=s&serviceName=svc#T%C3%BC");
    QTest::newRow("shadowsocks") << QStringLiteral("ss://") + b64("aes-256-gcm:pw") + QStringLiteral("@h:8388#n");
    // The password is "p@w". Its "@" must stay escaped, or it would be read as the separator
    // before the host.
    QTest::newRow("hysteria2") << QStringLiteral("hysteria2://p%40w@h:443?sni=s&alpn=h3#hy");
}

void TestConfigEditor::flushReloadRoundTrip()
{
    QFETCH(QString, link);
    const std::optional<ManualConfig> parsed = ManualConfig::fromUri(link);
    QVERIFY(parsed.has_value());

    ConfigForm form;
    // flush() reports failure by returning an empty link and setting the error. It is made to fail
    // first so that the reload below has an error to clear.
    QVERIFY(form.flush().isEmpty()); // a blank form has an error ...
    QVERIFY(!form.error().isEmpty());
    form.reloadFrom(*parsed);
    QCOMPARE(form.error(), QString()); // ... that a reload clears
    QCOMPARE(form.address(), parsed->address);
    QCOMPARE(form.name(), parsed->remark);
    QCOMPARE(form.flush(), link);

    // The same texts typed into a form over the config with every field of the form emptied:
    // each text reaches its own member of the config.
    ManualConfig emptied = *parsed;
    // These 14 members are the ones the text fields edit. What the form does not show, such as the
    // spider path, keeps its parsed value, because no field could bring it back. With the rest
    // empty, the final link can match only if each text lands in its own member.
    for (QString *member : {&emptied.remark, &emptied.address, &emptied.port, &emptied.credential, &emptied.sni,
                            &emptied.path, &emptied.host, &emptied.serviceName, &emptied.publicKey,
                            &emptied.shortId, &emptied.alpn, &emptied.fingerprint, &emptied.method, &emptied.flow})
        member->clear();
    ConfigForm typed;
    typed.reloadFrom(emptied);
    const QMetaObject *meta = typed.metaObject();
    int copied = 0;
    // Starting at propertyOffset() leaves out objectName, which is inherited from QObject and is a
    // writable string as well; it would be copied and counted.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // Picks what a user can type or choose. The show flags are left out, being bool and not
        // text.
        if (p.isWritable() && p.metaType().id() == QMetaType::QString) {
            QVERIFY(p.write(&typed, p.read(&form)));
            ++copied;
        }
    }
    // Guards the loop against silently skipping a property. A new text field in the form changes
    // this count and also belongs in the list of cleared members above.
    QCOMPARE(copied, 17); // 14 texts and 3 choices
    QCOMPARE(typed.flush(), link);
}

// The editor played as a script of user steps, with checks between them:
//   "tab N"            select a tab (0 URI, 1 Manual, 2 JSON)
//   "uri TEXT"         type into the URI field          "name TEXT"   type into the name field
//   "reparse", "save"  the Re-parse chip and the Save button
//   "set KEY=VALUE"    type into a form field or pick a chip (form property KEY)
//   "?KEY=VALUE"       check an editor property, a form property ("form.KEY") or the last save
//                      ("saved": "link|name", "" when nothing was saved)
void TestConfigEditor::editorScripts_data()
{
    // "link" and "remark" are what start() is given; "steps" are then run in order on that one
    // editor, so each step sees the state left by the ones before it.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QStringList>("steps");
    const QString reality = realityLink();
    // Taken from the editor itself, so the scripts do not depend on the wording of the notice.
    const QString unparsed = ConfigEditor::noticeUnparsed();

    // The text is no link, so the form starts with its defaults and takes its name from the
    // remark, while the editor's own name stays empty. Leaving the Manual tab with no address must
    // not overwrite the text, and the save passes it on as it was.
    QTest::newRow("WireGuard INI: blank VLESS form, saved unchanged")
        << wireguardIni << QStringLiteral("Office WG")
        << QStringList{QStringLiteral("?tab=1"), QStringLiteral("?uri=") + wireguardIni, QStringLiteral("?name="),
                       QStringLiteral("?form.protocol=vless"), QStringLiteral("?form.name=Office WG"),
                       QStringLiteral("?form.address="), QStringLiteral("?form.port=443"),
                       QStringLiteral("?form.security=tls"), QStringLiteral("?form.transport=tcp"),
                       QStringLiteral("?form.fingerprint=chrome"), QStringLiteral("?form.path=/"),
                       QStringLiteral("?form.method=aes-128-gcm"), QStringLiteral("?form.credential="),
                       QStringLiteral("tab 0"), QStringLiteral("?uri=") + wireguardIni, QStringLiteral("?notice="),
                       QStringLiteral("save"), QStringLiteral("?saved=") + wireguardIni + QStringLiteral("|")};

    // This text has no place for a name, so the typed one travels only as the second argument of
    // the save. The form keeps the name it was started with.
    QTest::newRow("JSON config: a typed name leaves the text unchanged")
        << engineJson << QStringLiteral("Engine")
        << QStringList{QStringLiteral("?uri=") + engineJson, QStringLiteral("tab 0"), QStringLiteral("name My JSON"),
                       QStringLiteral("?uri=") + engineJson, QStringLiteral("?name=My JSON"),
                       QStringLiteral("?form.name=Engine"), QStringLiteral("save"),
                       QStringLiteral("?saved=") + engineJson + QStringLiteral("|My JSON")};

    // Leaving the Manual tab with a failing form keeps the last good link, and coming back reloads
    // the form from it, which restores "h.example" and clears the error. An address of blanks
    // counts as empty, and saving from Manual is then refused instead of saving the old link.
    QTest::newRow("cleared address: URI unchanged, form error, no save from Manual")
        << reality << QString()
        << QStringList{QStringLiteral("set address="), QStringLiteral("tab 0"), QStringLiteral("?uri=") + reality,
                       QStringLiteral("?name=Reality one"), QStringLiteral("?form.error=Address is required"),
                       QStringLiteral("?notice="), QStringLiteral("tab 1"), QStringLiteral("?form.address=h.example"),
                       QStringLiteral("?form.error="), QStringLiteral("set address=  "), QStringLiteral("save"),
                       QStringLiteral("?notice=Fix the highlighted field(s) before saving."),
                       QStringLiteral("?form.error=Address is required"), QStringLiteral("?saved="),
                       QStringLiteral("?uri=") + reality};

    // Address, port and name carry over to the new protocol, while the SNI, path and host of the
    // VLESS link must not leak into the Shadowsocks one, although they were never cleared in the
    // form.
    QTest::newRow("VLESS to Shadowsocks: security and transport hidden and ignored")
        << QStringLiteral("vless://u@h.example:8443?security=tls&type=ws&encryption=none&sni=s.example&fp=chrome"
                          "&path=%2Fws&host=cdn.example#WS")
        << QString()
        << QStringList{QStringLiteral("?form.showSecurity=true"), QStringLiteral("?form.showTransport=true"),
                       QStringLiteral("?form.showPathHost=true"), QStringLiteral("?form.credentialIsUuid=true"),
                       QStringLiteral("set protocol=shadowsocks"), QStringLiteral("?form.showSecurity=false"),
                       QStringLiteral("?form.showSni=false"), QStringLiteral("?form.showTransport=false"),
                       QStringLiteral("?form.showPathHost=false"), QStringLiteral("?form.showFlow=false"),
                       QStringLiteral("?form.showMethod=true"), QStringLiteral("?form.credentialIsUuid=false"),
                       QStringLiteral("set credential=secret"), QStringLiteral("set method=chacha20-ietf-poly1305"),
                       QStringLiteral("tab 0"),
                       QStringLiteral("?uri=ss://") + b64("chacha20-ietf-poly1305:secret") + QStringLiteral("@h.example:8443#WS"),
                       QStringLiteral("save"),
                       QStringLiteral("?saved=ss://") + b64("chacha20-ietf-poly1305:secret") + QStringLiteral("@h.example:8443#WS|WS")};

    // Both links already have the parameter order the form writes, so the flush when leaving the
    // Manual tab changes nothing and each difference between them comes from the name.
    const QString persian = QStringLiteral("trojan://pw@h.example:443?type=tcp&security=tls&sni=s#%D8%B3%D8%B1%D9%88%D8%B1%20%D9%85%D9%86");
    const QString russian = QStringLiteral("trojan://pw@h.example:443?type=tcp&security=tls&sni=s"
                                           "#%D0%9C%D0%BE%D0%B9%20%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80%202");
    // The link's name replaces the remark "old". A name typed on the URI tab rewrites the encoded
    // part of the link at once, and the form picks it up when the Manual tab opens.
    QTest::newRow("non-Latin name with spaces: decoded in the field, encoded in the link")
        << persian << QStringLiteral("old")
        << QStringList{QStringLiteral("?uri=") + persian, QStringLiteral("?name=سرور من"),
                       QStringLiteral("?form.name=سرور من"), QStringLiteral("tab 0"), QStringLiteral("?uri=") + persian,
                       QStringLiteral("?name=سرور من"), QStringLiteral("name Мой сервер 2"),
                       QStringLiteral("?uri=") + russian, QStringLiteral("tab 1"),
                       QStringLiteral("?form.name=Мой сервер 2"), QStringLiteral("save"),
                       QStringLiteral("?saved=") + russian + QStringLiteral("|Мой сервер 2")};

    // The remark is trimmed and encoded into the link itself, so the editor and the form both read
    // "Home server" from it.
    QTest::newRow("an unnamed link is named after the remark")
        << QStringLiteral("hysteria2://pw@h:443?sni=s") << QStringLiteral(" Home server ")
        << QStringList{QStringLiteral("?uri=hysteria2://pw@h:443?sni=s#Home%20server"), QStringLiteral("?name=Home server"),
                       QStringLiteral("?form.name=Home server"), QStringLiteral("?form.protocol=hysteria2")};

    QTest::newRow("the link's own name wins over the remark")
        << QStringLiteral("hysteria2://pw@h:443#Own") << QStringLiteral("Other")
        << QStringList{QStringLiteral("?uri=hysteria2://pw@h:443#Own"), QStringLiteral("?name=Own"),
                       QStringLiteral("?form.name=Own")};

    // Unparsable text resets the form to vless and empties the name. Typing a name clears the
    // notice without touching the text, and a re-parse brings the notice back and drops that name.
    // The last save goes through the form, so the short trojan link comes out with
    // "type=tcp&security=tls" written in.
    QTest::newRow("typing in the URI field re-parses")
        << reality << QString()
        << QStringList{QStringLiteral("tab 0"), QStringLiteral("uri not a config"), QStringLiteral("?notice=") + unparsed,
                       QStringLiteral("?name="), QStringLiteral("?form.protocol=vless"),
                       QStringLiteral("name Kept"), QStringLiteral("?notice="), QStringLiteral("?uri=not a config"),
                       QStringLiteral("reparse"), QStringLiteral("?notice=") + unparsed, QStringLiteral("?name="),
                       QStringLiteral("uri trojan://p@t.example:443#T"), QStringLiteral("?notice="),
                       QStringLiteral("?name=T"), QStringLiteral("?form.protocol=trojan"), QStringLiteral("tab 1"),
                       QStringLiteral("?form.address=t.example"), QStringLiteral("?form.name=T"), QStringLiteral("save"),
                       QStringLiteral("?saved=trojan://p@t.example:443?type=tcp&security=tls#T|T")};

    // Text that does not parse is still saved, trimmed at both ends. The second "?saved" check
    // expects the first result again, which shows that the refused save passed on nothing new.
    QTest::newRow("unparsable text is saved as written, blank is refused")
        << reality << QString()
        << QStringList{QStringLiteral("tab 0"), QStringLiteral("uri   some text  "), QStringLiteral("save"),
                       QStringLiteral("?saved=some text|"), QStringLiteral("uri  \n "), QStringLiteral("save"),
                       QStringLiteral("?notice=URI is empty"), QStringLiteral("?saved=some text|")};

    QTest::newRow("JSON tab shows the flushed config")
        << reality << QString()
        << QStringList{QStringLiteral("set address=other.example"), QStringLiteral("tab 2"),
                       QStringLiteral("?uri=") + QString(reality).replace(QStringLiteral("h.example"), QStringLiteral("other.example")),
                       QStringLiteral("?jsonText={\n"
                                      "  \"type\": \"VLESS\",\n"
                                      "  \"remark\": \"Reality one\",\n"
                                      "  \"address\": \"other.example\",\n"
                                      "  \"port\": \"443\",\n"
                                      "  \"uuid\": \"%1\",\n"
                                      "  \"flow\": \"xtls-rprx-vision\",\n"
                                      "  \"security\": \"reality\",\n"
                                      "  \"sni\": \"www.example.com\",\n"
                                      "  \"fingerprint\": \"chrome\",\n"
                                      "  \"publicKey\": \"K\",\n"
                                      "  \"shortId\": \"ab\",\n"
                                      "  \"transport\": \"tcp\"\n"
                                      "}").arg(uuid),
                       QStringLiteral("tab 0"), QStringLiteral("name  Renamed "),
                       QStringLiteral("tab 2"), QStringLiteral("?jsonText~\"remark\": \"Renamed\",")};
}

// Runs one script on a fresh editor. A failing check returns from the slot at once, so the later
// steps of that row are not run.
void TestConfigEditor::editorScripts()
{
    QFETCH(QString, link);
    QFETCH(QString, remark);
    QFETCH(QStringList, steps);

    ConfigEditor editor;
    ConfigForm *form = editor.form();
    // Keeps only the latest save, joined as "link|name". It stays empty until the first one, which
    // is what "?saved=" checks.
    QString lastSave;
    connect(&editor, &ConfigEditor::saved, this,
            [&lastSave](const QString &l, const QString &n) { lastSave = l + QLatin1Char('|') + n; });
    editor.start(link, remark);

    for (int i = 0; i < steps.size(); ++i) {
        const QString &step = steps.at(i);
        // Names the step in failure messages, cut to 60 characters because some steps hold a whole
        // configuration. The step text is inserted last, so a "%20" in it is not taken for a
        // marker.
        const QString where = QStringLiteral("step %1 \"%2\"").arg(i).arg(step.left(60));
        if (step.startsWith(QLatin1Char('?'))) {
            const qsizetype eq = step.indexOf(QLatin1Char('='));
            const qsizetype tilde = step.indexOf(QLatin1Char('~'));
            // Whichever of "=" and "~" comes first is the operator, so either may also occur in
            // the expected text. In "?form.port=443" the "=" is at index 10, which gives the key
            // "form.port" and the value "443".
            const bool contains = tilde > 0 && (eq < 0 || tilde < eq);
            const qsizetype cut = contains ? tilde : eq;
            // Fails for a check without an operator, where cut is -1, and for one with an empty
            // key, where it is 1.
            QVERIFY2(cut > 1, qPrintable(where));
            const QString key = step.mid(1, cut - 1);
            const QString expected = step.mid(cut + 1);
            QString actual;
            // "saved" is no property but the string recorded above. The prefix "form." is cut off
            // and the rest read from the form; other keys are read from the editor.
            if (key == QLatin1String("saved"))
                actual = lastSave;
            else if (key.startsWith(QLatin1String("form.")))
                actual = text(form->property(key.mid(5).toLatin1().constData()));
            else
                actual = text(editor.property(key.toLatin1().constData()));
            const bool ok = contains ? actual.contains(expected) : actual == expected;
            // The four texts are passed in one arg() call, which fills all markers in a single
            // pass. With chained calls, a "%20" or "%2F" inside an inserted link could be taken
            // for a marker.
            QVERIFY2(ok, qPrintable(QStringLiteral("%1: %2 is \"%3\", expected \"%4\"").arg(where, key, actual, expected)));
            continue;
        }
        // Only the first space separates the command from its argument; further blanks belong to
        // the argument. "name  Renamed " types " Renamed ", which lets a script test the trimming.
        const qsizetype space = step.indexOf(QLatin1Char(' '));
        const QString command = space < 0 ? step : step.left(space);
        const QString argument = space < 0 ? QString() : step.mid(space + 1);
        if (command == QLatin1String("tab")) {
            editor.setTab(argument.toInt());
            // Confirms that the switch took place, so that later checks are not made on the wrong
            // tab.
            QCOMPARE(editor.tab(), argument.toInt());
        } else if (command == QLatin1String("uri")) {
            editor.editUri(argument);
        } else if (command == QLatin1String("name")) {
            editor.editName(argument);
        } else if (command == QLatin1String("reparse")) {
            editor.reparse();
        } else if (command == QLatin1String("save")) {
            editor.save();
        } else if (command == QLatin1String("set")) {
            // Cuts at the first "=", so the value may contain more of them; an empty value, as in
            // "set address=", is allowed and clears the field.
            const qsizetype eq = argument.indexOf(QLatin1Char('='));
            QVERIFY2(eq > 0, qPrintable(where));
            // setProperty() returns false for a name the form does not declare, so a misspelt key
            // fails here instead of quietly creating a dynamic property.
            QVERIFY2(form->setProperty(argument.left(eq).toLatin1().constData(), argument.mid(eq + 1)), qPrintable(where));
        } else {
            // A mistyped command must stop the row, or its script would pass without having done
            // the step.
            QFAIL(qPrintable(QStringLiteral("unknown %1").arg(where)));
        }
    }
}

// Supplies main() with an application object and runs the slots above. The moc file has to be
// included after the class, because a class with Q_OBJECT defined in a .cpp file gets its
// meta-object code that way.
QTEST_MAIN(TestConfigEditor)
#include "tst_ConfigEditor.moc"
