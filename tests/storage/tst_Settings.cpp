/*
 * Pins how AppSettings is read from and written to JSON, and how SettingsController loads,
 * changes, restores and announces that state. The JSON tests work on plain values, while the
 * controller tests build a container over m_stores and wait for loaded() before they change
 * anything. They then look at the text under "zelvo_settings", at the store's write count or at
 * change signals. A second container over the same m_stores stands for a restart, since the stores
 * are all that the two have in common.
 */
#include "fixtures/TestContainer.h"
#include "fixtures/TestHelpers.h"
#include "storage/AppStorage.h"
#include "storage/SettingsController.h"

#include <QSignalSpy>
#include <QTest>

#include "zelvo_build_settings.h"

using namespace zelvo;
using namespace zelvo::test;

// QtTest keeps the cells of a data table in QVariant, so a function type used as a column has to
// be declared as a metatype.
Q_DECLARE_METATYPE(std::function<void(AppSettings &)>)
using Expect = std::function<void(AppSettings &)>;
using Op = std::function<QCoro::Task<>(SettingsController *)>;
// An Op starts one setter and hands back its task. The test has to await that task before it looks
// at the store.
Q_DECLARE_METATYPE(Op)

class TestSettings : public QObject
{
    Q_OBJECT

    TestStores m_stores;

    // Reads the store's own map instead of asking the controller, so tests see what was really
    // written. The parse result is dereferenced unchecked, so a valid record has to exist by then.
    OJson storedSettings() const
    {
        return *parseJson(m_stores.secure->values.value(QStringLiteral("zelvo_settings")));
    }

private Q_SLOTS:
    // QtTest runs this before each data row as well as each plain test, so no row sees a record
    // that another one stored.
    void init() { m_stores = makeTestStores(QStringLiteral("settings")); }

    // Each Expect edits a default AppSettings into the expected result, so a member it leaves
    // alone must come out at its default. Rows marked unreadable expect fromJson to give no value.
    void fromJsonReadsMemberByMember_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<Expect>("expect");
        // A record without a language reads as system, while a default AppSettings has en. That is
        // why the rows below either name a language or set system in their Expect.
        QTest::newRow("empty object: defaults but language system") << "{}" << true << Expect([](AppSettings &s) {
            s.language = AppLanguage::system;
        });
        // A null counts as an absent member, not as one of the wrong type, so the record stays
        // readable.
        QTest::newRow("nulls take defaults") << "{\"tunnelDns\":null,\"mtu\":null,\"language\":null}" << true
                                             << Expect([](AppSettings &s) { s.language = AppLanguage::system; });
        QTest::newRow("known enum names") << "{\"language\":\"fa\",\"accent\":\"cyan\",\"routingMode\":\"smart\",\"splitMode\":\"exclude\",\"themeMode\":\"light\"}"
                                          << true << Expect([](AppSettings &s) {
                                                 s.language = AppLanguage::fa;
                                                 s.accent = AppAccent::cyan;
                                                 s.routingMode = RoutingMode::smart;
                                                 s.splitMode = SplitMode::exclude;
                                                 s.themeMode = ThemeMode::light;
                                             });
        // An unknown name costs only its own member, which is treated as absent: language becomes
        // system and the others keep their defaults. "Include" fails because names are
        // case-sensitive.
        QTest::newRow("unknown enum names") << "{\"language\":\"klingon\",\"accent\":\"pink\",\"routingMode\":\"x\",\"splitMode\":\"Include\"}"
                                            << true << Expect([](AppSettings &s) { s.language = AppLanguage::system; });
        // Neither the qualified C++ spelling nor upper case is accepted as a name.
        QTest::newRow("enum names are exact") << "{\"accent\":\"AppAccent::blue\",\"language\":\"EN\"}" << true
                                              << Expect([](AppSettings &s) { s.language = AppLanguage::system; });
        // "Light" with a capital is not the exact name, so it ends up dark. The Expect is empty
        // because dark and en are both defaults.
        QTest::newRow("themeMode other than light is dark") << "{\"themeMode\":\"Light\",\"language\":\"en\"}" << true << Expect([](AppSettings &) {});
        QTest::newRow("themeMode system is dark") << "{\"themeMode\":\"system\",\"language\":\"en\"}" << true << Expect([](AppSettings &) {});
        // Fractions are cut, not rounded: 2.9 gives 2, where rounding would give 3.
        QTest::newRow("numbers truncated") << "{\"mtu\":1400.7,\"lastConnectTabIndex\":2.9,\"language\":\"en\"}" << true
                                           << Expect([](AppSettings &s) {
                                                  s.mtu = 1400;
                                                  s.lastConnectTabIndex = 2;
                                              });
        // Converting a double that doesn't fit into an int is undefined behaviour in C++, so the
        // value has to be limited before the conversion.
        QTest::newRow("huge number clamped") << "{\"mtu\":1e300,\"language\":\"en\"}" << true
                                             << Expect([](AppSettings &s) { s.mtu = std::numeric_limits<int>::max(); });
        // Elements that aren't texts are dropped one by one and don't spoil the record. Six
        // elements go in and three come out.
        QTest::newRow("splitPackages keeps texts in order") << "{\"splitPackages\":[\"a\",1,\"b\",null,true,\"c\"],\"language\":\"en\"}"
                                                            << true << Expect([](AppSettings &s) {
                                                                   s.splitPackages = {"a", "b", "c"};
                                                               });
        // Every switch here has the opposite of its default, so one that the reader skipped would
        // show up as a mismatch.
        QTest::newRow("all fields") << "{\"backendOrigin\":\"https://o.example\",\"tunnelDns\":\"8.8.8.8\",\"autoUpdateSubs\":false,\"autoPing\":false,\"hasFreeAccess\":true,\"killSwitch\":true,\"tunStack\":\"mixed\",\"ipv6\":true,\"allowLan\":true,\"enableMux\":true,\"muxProtocol\":\"smux\",\"enableFragment\":true,\"enableFakedns\":true,\"reduceEffects\":false,\"simpleTheme\":true,\"language\":\"de\"}"
                                    << true << Expect([](AppSettings &s) {
                                           s.backendOrigin = "https://o.example";
                                           s.tunnelDns = "8.8.8.8";
                                           s.autoUpdateSubs = s.autoPing = false;
                                           s.hasFreeAccess = s.killSwitch = s.ipv6 = s.allowLan = s.enableMux = true;
                                           s.tunStack = "mixed";
                                           s.muxProtocol = "smux";
                                           s.enableFragment = s.enableFakedns = s.simpleTheme = true;
                                           s.reduceEffects = false;
                                           s.language = AppLanguage::de;
                                       });
        // A value of the wrong type rejects the whole record, unlike a null or an unknown enum
        // name. These rows carry an empty Expect because there is no result to describe.
        const Expect none;
        QTest::newRow("number where text expected") << "{\"tunnelDns\":1}" << false << none;
        QTest::newRow("text where boolean expected") << "{\"ipv6\":\"true\"}" << false << none;
        // 1 is not taken as true; a switch has to be a JSON boolean.
        QTest::newRow("number where boolean expected") << "{\"autoPing\":1}" << false << none;
        QTest::newRow("text where number expected") << "{\"mtu\":\"1400\"}" << false << none;
        QTest::newRow("text where array expected") << "{\"splitPackages\":\"a,b\"}" << false << none;
        QTest::newRow("number as enum name") << "{\"accent\":2}" << false << none;
        QTest::newRow("number as theme") << "{\"themeMode\":1}" << false << none;
        QTest::newRow("not an object") << "[1]" << false << none;
    }

    void fromJsonReadsMemberByMember()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        QFETCH(Expect, expect);
        // The dereference means each row must be valid JSON. Unreadable rows fail by their shape,
        // not by their syntax.
        const auto read = AppSettings::fromJson(*parseJson(json));
        QCOMPARE(read.has_value(), readable);
        // The empty Expect of an unreadable row must not be called, since calling an empty
        // std::function throws.
        if (!readable)
            return;
        AppSettings expected;
        expect(expected);
        // Both sides are compared in their JSON form, so a failure shows the values themselves.
        QCOMPARE(dumpJson(read->toJson()), dumpJson(expected.toJson()));
    }

    // The order of the members is part of the format checked here. A new member has to be added at
    // the same place in the key list and in the expected text, and the count in
    // everySetterPersists goes up with it.
    void toJsonHasEveryMemberInOrder()
    {
        AppSettings s;
        // One package makes the array non-empty, so the text below also shows how its elements are
        // written.
        s.splitPackages = {"x"};
        const OJson j = s.toJson();
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys << fromStd(it.key());
        QCOMPARE(keys, (QStringList{"backendOrigin", "tunnelDns", "splitMode", "splitPackages", "autoUpdateSubs",
                                     "autoPing", "hasFreeAccess", "lastConnectTabIndex", "language", "themeMode",
                                     "accent", "routingMode", "killSwitch", "tunStack", "mtu", "ipv6", "allowLan",
                                     "enableMux", "muxProtocol", "enableFragment", "enableFakedns", "reduceEffects",
                                     "simpleTheme"}));
        // Apart from splitPackages these are the defaults. The origin comes from the build
        // settings, so it is filled in and not spelled out.
        const QString expected = QString::fromUtf8("{\"backendOrigin\":\"%1\",\"tunnelDns\":\"1.1.1.1\",\"splitMode\":\"off\",\"splitPackages\":[\"x\"],\"autoUpdateSubs\":true,\"autoPing\":true,\"hasFreeAccess\":false,\"lastConnectTabIndex\":0,\"language\":\"en\",\"themeMode\":\"dark\",\"accent\":\"violet\",\"routingMode\":\"global\",\"killSwitch\":false,\"tunStack\":\"gvisor\",\"mtu\":0,\"ipv6\":false,\"allowLan\":false,\"enableMux\":false,\"muxProtocol\":\"h2mux\",\"enableFragment\":false,\"enableFakedns\":false,\"reduceEffects\":true,\"simpleTheme\":false}")
                                     .arg(QString::fromUtf8(build::kDefaultBackendOrigin));
        QCOMPARE(dumpJson(j), expected);
        // The round trip keeps en because toJson writes the language out; a record without it
        // would come back as system.
        QCOMPARE(AppSettings::fromJson(j), std::optional(s));
    }

    // Only a fixed set of addresses gets its own DNS-over-HTTPS URL. Anything else falls back to
    // the one for 1.1.1.1.
    void remoteDns_data()
    {
        QTest::addColumn<QString>("tunnelDns");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1.1.1.1") << "1.1.1.1" << "https://1.1.1.1/dns-query";
        QTest::newRow("8.8.8.8") << "8.8.8.8" << "https://8.8.8.8/dns-query";
        QTest::newRow("9.9.9.9") << "9.9.9.9" << "https://9.9.9.9/dns-query";
        QTest::newRow("adguard") << "94.140.14.14" << "https://94.140.14.14/dns-query";
        QTest::newRow("host name") << "dns.google" << "https://1.1.1.1/dns-query";
        QTest::newRow("local") << "local" << "https://1.1.1.1/dns-query";
        QTest::newRow("unknown address") << "4.4.4.4" << "https://1.1.1.1/dns-query";
    }

    void remoteDns()
    {
        QFETCH(QString, tunnelDns);
        QFETCH(QString, expected);
        AppSettings s;
        s.tunnelDns = tunnelDns;
        QCOMPARE(s.remoteDns(), expected);
    }

    void noStoredRecordGivesDefaults()
    {
        const TestContainer c = makeTestContainer(m_stores);
        auto *settings = c->settings();
        // True means that nothing unreadable was found, not that a record existed.
        QVERIFY(await(settings->loaded()));
        const AppSettings &s = settings->state();
        // With no record at all the language is en, whereas the stored record "{}" gives system.
        QCOMPARE(s.language, AppLanguage::en);
        QCOMPARE(s.themeMode, ThemeMode::dark);
        QCOMPARE(s.accent, AppAccent::violet);
        QCOMPARE(s.tunnelDns, QStringLiteral("1.1.1.1"));
        QCOMPARE(s.tunStack, QStringLiteral("gvisor"));
        QCOMPARE(s.mtu, 0);
        QVERIFY(s.autoUpdateSubs && s.autoPing && s.reduceEffects);
        QVERIFY(!m_stores.secure->values.contains(QStringLiteral("zelvo_settings"))); // loading writes nothing
    }

    void storedRecordIsLoaded()
    {
        // The record goes in before the container is built, so it is there whenever the load reads
        // the store.
        m_stores.secure->values.insert(QStringLiteral("zelvo_settings"), QString::fromUtf8("{\"language\":\"fa\",\"themeMode\":\"light\"}"));
        const TestContainer c = makeTestContainer(m_stores);
        QCOMPARE(c->settings()->state().language, AppLanguage::en); // defaults until the load finishes
        QVERIFY(await(c->settings()->loaded()));
        QCOMPARE(c->settings()->state().language, AppLanguage::fa);
        QCOMPARE(c->settings()->state().themeMode, ThemeMode::light);
    }

    void unreadableRecordKeepsDefaultsAndTheStoredText()
    {
        // The language is valid but must not be picked up: the number in tunnelDns rejects the
        // record as a whole, so the state below equals the plain defaults.
        const QString bad = QString::fromUtf8("{\"tunnelDns\":8,\"language\":\"fa\"}");
        m_stores.secure->values.insert(QStringLiteral("zelvo_settings"), bad);
        const TestContainer c = makeTestContainer(m_stores);
        QVERIFY(!await(c->settings()->loaded()));
        QCOMPARE(c->settings()->state(), AppSettings());
        // The failed load must not overwrite the stored text with defaults, or whatever could
        // still be recovered from it would be lost.
        QCOMPARE(m_stores.secure->values.value(QStringLiteral("zelvo_settings")), bad);
        // The next change writes a complete, valid record.
        await(c->settings()->setIpv6(true));
        QVERIFY(AppSettings::fromJson(storedSettings()).has_value());
    }

    // Each row runs one setter and names the member it should change, with the value as JSON text,
    // quotes included for strings.
    void everySetterPersists_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("expected"); // the member's JSON
        QTest::newRow("theme") << Op([](SettingsController *s) { return s->setThemeMode(ThemeMode::light); }) << "themeMode" << "\"light\"";
        QTest::newRow("accent") << Op([](SettingsController *s) { return s->setAccent(AppAccent::rose); }) << "accent" << "\"rose\"";
        QTest::newRow("simple theme") << Op([](SettingsController *s) { return s->setSimpleTheme(true); }) << "simpleTheme" << "true";
        QTest::newRow("tab index") << Op([](SettingsController *s) { return s->setLastConnectTabIndex(2); }) << "lastConnectTabIndex" << "2";
        QTest::newRow("language") << Op([](SettingsController *s) { return s->setLanguage(AppLanguage::zh); }) << "language" << "\"zh\"";
        QTest::newRow("routing") << Op([](SettingsController *s) { return s->setRoutingMode(RoutingMode::smart); }) << "routingMode" << "\"smart\"";
        // The two leading spaces, the space after the address and the line break all go before the
        // value is stored.
        QTest::newRow("dns trimmed") << Op([](SettingsController *s) { return s->setTunnelDns(QStringLiteral("  8.8.8.8 \n")); }) << "tunnelDns" << "\"8.8.8.8\"";
        QTest::newRow("stack") << Op([](SettingsController *s) { return s->setTunStack(QStringLiteral("system")); }) << "tunStack" << "\"system\"";
        QTest::newRow("mtu") << Op([](SettingsController *s) { return s->setMtu(1400); }) << "mtu" << "1400";
        // 0 is also the default, so this row shows too that setMtu writes when the value ends up
        // unchanged: without a write there would be no record to read.
        QTest::newRow("negative mtu is 0") << Op([](SettingsController *s) { return s->setMtu(-5); }) << "mtu" << "0";
        QTest::newRow("ipv6") << Op([](SettingsController *s) { return s->setIpv6(true); }) << "ipv6" << "true";
        QTest::newRow("kill switch") << Op([](SettingsController *s) { return s->setKillSwitch(true); }) << "killSwitch" << "true";
        QTest::newRow("mux") << Op([](SettingsController *s) { return s->setEnableMux(true); }) << "enableMux" << "true";
        QTest::newRow("fragment") << Op([](SettingsController *s) { return s->setEnableFragment(true); }) << "enableFragment" << "true";
        QTest::newRow("fake dns") << Op([](SettingsController *s) { return s->setEnableFakedns(true); }) << "enableFakedns" << "true";
        QTest::newRow("auto ping") << Op([](SettingsController *s) { return s->setAutoPing(false); }) << "autoPing" << "false";
        QTest::newRow("auto update") << Op([](SettingsController *s) { return s->setAutoUpdateSubs(false); }) << "autoUpdateSubs" << "false";
    }

    // The container in the inner block is gone before the second one is built, so the value read
    // at the end can only have come through the stores.
    void everySetterPersists()
    {
        QFETCH(Op, op);
        QFETCH(QString, member);
        QFETCH(QString, expected);
        {
            const TestContainer c = makeTestContainer(m_stores);
            QVERIFY(await(c->settings()->loaded()));
            await(op(c->settings()));
            const OJson stored = storedSettings();
            // A setter writes the complete record, not just its own member. 23 is the number of
            // keys listed in toJsonHasEveryMemberInOrder.
            QCOMPARE(stored.size(), size_t(23));
            QCOMPARE(dumpJson(stored[toStd(member)]), expected);
        }
        // A new process reads the same record back.
        const TestContainer again = makeTestContainer(m_stores);
        QVERIFY(await(again->settings()->loaded()));
        QCOMPARE(dumpJson(again->settings()->state().toJson()[toStd(member)]), expected);
    }

    // Each row sets a value that is already the default. Only these four setters are held to this
    // rule; setLanguage, for one, writes even when the language stays the same.
    void unchangedValuesWriteNothing_data()
    {
        QTest::addColumn<Op>("op");
        QTest::newRow("same accent") << Op([](SettingsController *s) { return s->setAccent(AppAccent::violet); });
        QTest::newRow("same theme") << Op([](SettingsController *s) { return s->setThemeMode(ThemeMode::dark); });
        QTest::newRow("same simple theme") << Op([](SettingsController *s) { return s->setSimpleTheme(false); });
        QTest::newRow("same tab") << Op([](SettingsController *s) { return s->setLastConnectTabIndex(0); });
    }

    void unchangedValuesWriteNothing()
    {
        QFETCH(Op, op);
        const TestContainer c = makeTestContainer(m_stores);
        QVERIFY(await(c->settings()->loaded()));
        // The spy and the write count start after loading, so nothing the load itself does is
        // counted against the setter.
        QSignalSpy changed(c->settings(), &SettingsController::stateChanged);
        const int writes = m_stores.secure->writes;
        await(op(c->settings()));
        QCOMPARE(m_stores.secure->writes, writes);
        QCOMPARE(changed.count(), 0);
    }

    // A backup brings back choices such as accent and language but not backendOrigin, so restoring
    // one can't point the app at a different server.
    void restoreKeepsTheCurrentBackendOrigin()
    {
        const TestContainer c = makeTestContainer(m_stores);
        QVERIFY(await(c->settings()->loaded()));
        const QString origin = c->settings()->state().backendOrigin;
        const auto backup = parseJson(QString::fromUtf8("{\"backendOrigin\":\"https://evil.example\",\"accent\":\"amber\",\"language\":\"ru\"}"));
        QVERIFY(await(c->settings()->restore(*backup)));
        QCOMPARE(c->settings()->state().backendOrigin, origin);
        QCOMPARE(c->settings()->state().accent, AppAccent::amber);
        // The stored record is checked as well as the state, because an origin taken over only
        // there would come into force at the next start.
        QCOMPARE(fromStd(storedSettings()["backendOrigin"].get<std::string>()), origin);
        // An unreadable record changes nothing.
        const int writes = m_stores.secure->writes;
        // A text for mtu makes the record unreadable by the same rule as in fromJson. restore()
        // then reports false, and neither the state nor the store changes.
        const auto unreadable = parseJson(QString::fromUtf8("{\"mtu\":\"x\"}"));
        QVERIFY(!await(c->settings()->restore(*unreadable)));
        QCOMPARE(c->settings()->state().accent, AppAccent::amber);
        QCOMPARE(m_stores.secure->writes, writes);
    }

    // Each single-field value notifies only when its own field changes.
    void singleFieldValuesNotifyOnlyForTheirField()
    {
        const TestContainer c = makeTestContainer(m_stores);
        QVERIFY(await(c->settings()->loaded()));
        // The spies are set up after loading, so a signal sent by the load isn't counted.
        QSignalSpy theme(c->themeMode(), &SettingsField::valueChanged);
        QSignalSpy accent(c->accent(), &SettingsField::valueChanged);
        QSignalSpy simple(c->simpleTheme(), &SettingsField::valueChanged);
        QSignalSpy language(c->language(), &SettingsField::valueChanged);
        auto *s = c->settings();

        // These setters change the shared state but none of the four watched fields, so a field
        // that passed on every change of state would be caught here.
        await(s->setMtu(1300));
        await(s->setIpv6(true));
        await(s->setTunnelDns(QStringLiteral("9.9.9.9")));
        await(s->setLanguage(AppLanguage::en)); // same value: the record is written, the field is unchanged
        // Counts can't be negative, so a sum of 0 means that each field stayed silent.
        QCOMPARE(theme.count() + accent.count() + simple.count() + language.count(), 0);

        await(s->setAccent(AppAccent::cyan));
        QCOMPARE(accent.count(), 1);
        // A field offers its value in two forms: get() returns the typed value and name() the same
        // text that the JSON uses.
        QCOMPARE(c->accent()->get<AppAccent>(), AppAccent::cyan);
        QCOMPARE(c->accent()->name(), QStringLiteral("cyan"));
        await(s->setThemeMode(ThemeMode::light));
        await(s->setSimpleTheme(true));
        await(s->setLanguage(AppLanguage::fa));
        QCOMPARE(theme.count(), 1);
        QCOMPARE(c->themeMode()->name(), QStringLiteral("light"));
        QCOMPARE(simple.count(), 1);
        QCOMPARE(c->simpleTheme()->get<bool>(), true);
        QCOMPARE(language.count(), 1);
        QCOMPARE(c->language()->get<AppLanguage>(), AppLanguage::fa);
        // Accent is still at 1 after theme, simple theme and language changed, so fields don't
        // notify for one another.
        QCOMPARE(accent.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_Settings.moc"
