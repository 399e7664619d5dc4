// The logic behind the screens that lives in C++: the settings as QML reads and writes them,
// settings value labels and the MTU field, restore input, pause and resume, announcement addresses, the privacy text, and the desktop
// window size and tray menu.

#include "DashboardServices.h"
#include "PrivacyPolicy.h"
#include "ScreenWiring.h"
#include "SettingsView.h"
#include "ToolkitTranslation.h"
#include "UiSettings.h"
#include "fixtures/TestContainer.h"
#include "fixtures/TestHelpers.h"
#include "l10n/Format.h"
#include "l10n/LocaleProviders.h"
#include "library/ConfigsController.h"
#include "library/ImportedConfigs.h"
#include "ui/DesktopIntegration.h"
#include "shell/ServiceContainer.h"
#include "storage/AppStorage.h"
#include "storage/SettingsController.h"

#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

using namespace zelvo;
using namespace zelvo::test;

using Runtime = DesktopIntegration::Runtime;
// A test-table column can only hold a type the metatype system knows. These two are used by the
// "display" column of fittedSize_data and the "runtime" column of trayMenu_data, where an empty
// optional is a case of its own.
Q_DECLARE_METATYPE(std::optional<QSizeF>)
Q_DECLARE_METATYPE(std::optional<Runtime>)

class TestUiLogic : public QObject
{
    Q_OBJECT

    TestContainer m_container;

    // A container whose store holds the given settings record (none when empty).
    ServiceContainer *container(const QByteArray &storedSettings = {})
    {
        // Keeps stores and container together in the member, so tests can look into the raw stores
        // later. The pointer returned below is not owned by the caller and is valid until
        // cleanup() or the next call of container().
        m_container = makeTestContainer(makeTestStores(QStringLiteral("ui-logic")));
        // The record goes into the store before settings() is first asked for, so that the load
        // awaited below finds it.
        if (!storedSettings.isEmpty())
            await(m_container->appStorage()->write(QStringLiteral("zelvo_settings"), QString::fromUtf8(storedSettings)));
        // Tests read settings and labels straight after this returns, without polling, so loading
        // has to be over by then.
        await(m_container->settings()->loaded());
        return m_container.get();
    }

private Q_SLOTS:
    // Settings writes started by a test finish before its container goes.
    void cleanup()
    {
        // The result is kept and checked last: a failing QVERIFY leaves the function at once, and
        // checking here would carry this test's container over into the next one. Qt Test runs
        // cleanup() after every data row, also after a failed one.
        const bool settled = m_container.stores.settle();
        m_container.container.reset();
        QVERIFY(settled);
    }

    // The toolkit's own dialog texts follow the app's language, back to English included.
    void toolkitTextsFollowTheLanguage_data()
    {
        QTest::addColumn<QList<AppLanguage>>("languages");
        QTest::addColumn<QString>("installed");
        QTest::newRow("Russian") << QList<AppLanguage>{AppLanguage::ru} << "ru";
        QTest::newRow("Persian") << QList<AppLanguage>{AppLanguage::fa} << "fa";
        QTest::newRow("Chinese") << QList<AppLanguage>{AppLanguage::zh} << "zh";
        // Going back to English has to take the Russian texts out again, so installed() returns to
        // the empty string instead of becoming "en".
        QTest::newRow("Russian, then English") << QList<AppLanguage>{AppLanguage::ru, AppLanguage::en} << "";
        QTest::newRow("German, then Spanish") << QList<AppLanguage>{AppLanguage::de, AppLanguage::es} << "es";
    }

    // Built while the app is still in its default English, the translation object has to follow
    // each later switch by itself. Every switch is awaited before the next, so the two-language
    // rows really pass through their first language.
    void toolkitTextsFollowTheLanguage()
    {
        QFETCH(QList<AppLanguage>, languages);
        QFETCH(QString, installed);
        ServiceContainer *c = container();
        const QString english = QStringLiteral("Look in:");
        ToolkitTranslation translation(c->strings());
        QCOMPARE(translation.installed(), QString());
        for (AppLanguage language : languages)
            await(c->settings()->setLanguage(language));
        QCOMPARE(translation.installed(), installed);
        // Asks the toolkit itself, not just installed(). Without a matching translator,
        // translate() hands back the source text, so "Look in:" unchanged is right for English and
        // means a missing catalogue for any other language.
        const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
        if (installed.isEmpty())
            QCOMPARE(lookIn, english);
        else
            QVERIFY2(lookIn != english, qPrintable(lookIn));
    }

    // Each expected label is literal text or, as "key:...", the text of a string-table key in the
    // stored language.
    void valueLabels_data()
    {
        // "stored" is the raw JSON put in the store before loading, "locale" the locale the
        // strings must end up in, and the remaining columns are one expected label each.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("dns");
        QTest::addColumn<QString>("mtu");
        QTest::addColumn<QString>("stack");
        QTest::addColumn<QString>("routing");
        QTest::addColumn<QString>("language");
        // With no record at all the defaults show. The default language reads as English, not as
        // "system".
        QTest::newRow("defaults") << QByteArray() << "en" << "key:themeDark" << "key:dnsDefault" << "key:mtuAuto"
                                  << "key:stackGvisor" << "key:routingGlobal" << "key:languageEnglish";
        // The record has no "system" theme: a stored one reads as dark.
        QTest::newRow("theme system, mixed stack, smart routing")
            << QByteArray(R"({"themeMode":"system","tunStack":"mixed","routingMode":"smart","language":"en"})") << "en"
            << "key:themeDark" << "key:dnsDefault" << "key:mtuAuto" << "key:stackMixed" << "key:routingSmart"
            << "key:languageEnglish";
        QTest::newRow("light, 8.8.8.8, mtu 1400, system stack, German")
            << QByteArray(R"({"themeMode":"light","tunnelDns":"8.8.8.8","mtu":1400,"tunStack":"system","language":"de"})")
            << "de" << "key:themeLight" << "key:dnsFastGlobal" << "1400" << "key:stackSystem" << "key:routingGlobal"
            << "Deutsch";
        // 1 is the smallest MTU shown as a number. Members left out of the record, here theme,
        // stack and routing, take their defaults.
        QTest::newRow("9.9.9.9, mtu 1, Chinese")
            << QByteArray(R"({"tunnelDns":"9.9.9.9","mtu":1,"language":"zh"})") << "zh" << "key:themeDark"
            << "key:dnsStable" << "1" << "key:stackGvisor" << "key:routingGlobal" << "中文";
        QTest::newRow("dns outside the three shown as is, mtu below 1 is auto, unknown stack is gVisor")
            << QByteArray(R"({"tunnelDns":"208.67.222.222","mtu":-5,"tunStack":"weird","language":"en"})") << "en"
            << "key:themeDark" << "208.67.222.222" << "key:mtuAuto" << "key:stackGvisor" << "key:routingGlobal"
            << "key:languageEnglish";
    }
    // Loads a stored record and compares all six labels of a fresh SettingsView. Expected texts
    // come from a separate Strings object built from the row's locale, so a view that used the
    // wrong language would not agree with itself by accident.
    void valueLabels()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, locale);
        ServiceContainer *c = container(stored);
        // Checked first, because all the "key:" comparisons below are only meaningful when the app
        // has the locale they are looked up in.
        QCOMPARE(c->strings()->locale(), locale);
        SettingsView view(c->settings(), c->strings());
        const Strings shown(locale);
        // "key:themeDark" loses its four-character prefix and becomes the table text of
        // "themeDark"; "1400" or "Deutsch" has no prefix and is compared as it stands.
        auto expected = [&shown](const QString &text) {
            return text.startsWith(QLatin1String("key:")) ? shown.t(text.mid(4)) : text;
        };
        QFETCH(QString, theme);
        QFETCH(QString, dns);
        QFETCH(QString, mtu);
        QFETCH(QString, stack);
        QFETCH(QString, routing);
        QFETCH(QString, language);
        QCOMPARE(view.themeLabel(), expected(theme));
        QCOMPARE(view.dnsLabel(), expected(dns));
        QCOMPARE(view.mtuLabel(), expected(mtu));
        QCOMPARE(view.stackLabel(), expected(stack));
        QCOMPARE(view.routingLabel(), expected(routing));
        QCOMPARE(view.languageLabel(), expected(language));
    }

    // Languages other than English and Persian are named in their own language, untranslated.
    // A language switch announces every label whose text changed, in the new language, and a
    // restore toast made right after it has the new language's digits.
    void labelsFollowALanguageSwitch()
    {
        ServiceContainer *c = container();
        SettingsView view(c->settings(), c->strings());
        UiSettings settings(c->settings());
        // There is no export action in this test. The import ignores its text and reports 3
        // configs and 12 subscriptions, two numbers whose digits differ between English and
        // Persian.
        view.setBackup({}, [](QString) -> QCoro::Task<std::optional<SettingsView::RestoreCounts>> {
            co_return SettingsView::RestoreCounts{3, 12};
        });
        // In the order of the languages' values (UiSettings::Language).
        const auto names = [&view] { return view.languageNames(); };
        const Strings en(QStringLiteral("en"));
        // Persian texts carry their right-to-left base direction.
        const auto fa = [](const char *key) { return QChar(0x200F) + Strings(QStringLiteral("fa")).t(QLatin1String(key)); };
        // These four follow the three translated names in both languages, so the same list is
        // appended to the English and the Persian expectation.
        const QStringList own{"Русский", "中文", "Deutsch", "Español"};
        QCOMPARE(names(), (QStringList{en.t("languageSystem"), en.t("languageEnglish"), en.t("languagePersian")} + own));

        // The spies start after construction and before the switch, so whatever they record comes
        // from the switch.
        QSignalSpy themeLabel(&view, &SettingsView::themeLabelChanged);
        QSignalSpy languageLabel(&view, &SettingsView::languageLabelChanged);
        QSignalSpy languageNames(&view, &SettingsView::languageNamesChanged);
        QSignalSpy done(&view, &SettingsView::restoreDone);
        // The restore starts from inside the change signal, the earliest moment the new language
        // can be seen. A toast that still used the old strings or digits would show up in the last
        // comparison.
        connect(c->strings(), &StringsState::changed, this, [&view] { view.restoreBackup(QStringLiteral("{}")); });
        settings.setProperty("language", int(UiSettings::Persian)); // as QML writes it
        QTRY_COMPARE(view.languageLabel(), fa("languagePersian"));
        QCOMPARE(names(), (QStringList{fa("languageSystem"), fa("languageEnglish"), fa("languagePersian")} + own));
        QCOMPARE(view.themeLabel(), fa("themeDark"));
        // Only asks that each signal fired; how often is left open, unlike in
        // aSettingChangesOnlyItsLabel.
        QVERIFY(!themeLabel.isEmpty() && !languageLabel.isEmpty() && !languageNames.isEmpty());
        QTRY_COMPARE(done.size(), 1);
        // The signal carries the finished message. 3 and 12 fill the Persian template in that
        // order, written as ۳ and ۱۲.
        QCOMPARE(done.first().first().toString(), fmt(fa("restoreDone"), {QStringLiteral("۳"), QStringLiteral("۱۲")}));
    }

    // A label announces its own changes only: a new DNS address changes the DNS row alone.
    void aSettingChangesOnlyItsLabel()
    {
        ServiceContainer *c = container();
        SettingsView view(c->settings(), c->strings());
        // A QSignalSpy can be neither copied nor moved, so the vector holds it by pointer. The
        // label is kept beside it to name the culprit when a check fails.
        std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> spies;
        for (const char *label : {"themeLabel", "languageLabel", "routingLabel", "dnsLabel", "stackLabel", "mtuLabel",
                                  "languageNames"}) {
            // The spy listens to the notify signal declared for the property, which is the one QML
            // bindings depend on, instead of a signal named by hand.
            const QMetaProperty p = view.metaObject()->property(view.metaObject()->indexOfProperty(label));
            spies.emplace_back(QByteArray(label), std::make_unique<QSignalSpy>(&view, p.notifySignal()));
        }
        // Not awaited: the label and its signal have to change before the setter returns, without
        // waiting for the store. The comparison right below relies on that.
        c->settings()->setTunnelDns(QStringLiteral("9.9.9.9"));
        QCOMPARE(view.dnsLabel(), c->strings()->t(QStringLiteral("dnsStable")));
        for (const auto &[label, spy] : spies)
            QVERIFY2(spy->size() == (label == "dnsLabel" ? 1 : 0), label.constData());
    }

    // 0 stands for the automatic MTU, so every text that is not a usable number leads there
    // instead of to an error.
    void mtuField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mtu");
        QTest::newRow("1400") << "1400" << 1400;
        QTest::newRow("spaces around") << " 1280 " << 1280;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters") << "abc" << 0;
        // The whole text has to be a number; reading only the leading digits would give 14 here.
        QTest::newRow("digits and letters") << "14a0" << 0;
        QTest::newRow("negative") << "-1" << 0;
        // The value is beyond the int maximum of 2147483647. It must become 0 and not a number cut
        // down to fit.
        QTest::newRow("too large for int") << "99999999999" << 0;
    }
    void mtuField()
    {
        QFETCH(QString, text);
        QFETCH(int, mtu);
        QCOMPARE(SettingsView::parseMtu(text), mtu);
    }

    // Follows the field's text through parsing into the settings and back out as the row's label.
    // 1400 is saved first because the MTU starts at 0, and saving an empty field straight away
    // would prove nothing.
    void savedMtuReachesTheRow()
    {
        ServiceContainer *c = container();
        SettingsView view(c->settings(), c->strings());
        QSignalSpy changed(c->settings(), &SettingsController::stateChanged);
        view.saveMtu(QStringLiteral("1400"));
        QTRY_COMPARE(c->settings()->state().mtu, 1400);
        QCOMPARE(view.mtuLabel(), QStringLiteral("1400"));
        // An empty field parses to 0, which is how a user gets back to the automatic value.
        view.saveMtu(QString());
        QTRY_COMPARE(c->settings()->state().mtu, 0);
        QCOMPARE(view.mtuLabel(), c->strings()->t(QStringLiteral("mtuAuto")));
    }

    // Each setting written as QML writes it (a property write): the record and the stored
    // record hold the new value, and of all the settings' change signals only its own fires, once.
    void settingWrittenAsAProperty_data()
    {
        // The property name is also the member name in the stored record, so one column serves for
        // the write, the signal lookup and the JSON lookup.
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("read");   // the property's value afterwards
        QTest::addColumn<QString>("stored");  // its member in the stored record, as JSON
        // "value" and "read" are separate because a setting may be tidied on the way in. "stored"
        // is compared with dumped JSON, so strings keep their quotes and numbers and booleans have
        // none.
        auto row = [](const char *name, QVariant value, QVariant read, const char *stored) {
            QTest::newRow(name) << QByteArray(name) << value << read << QString::fromLatin1(stored);
        };
        row("themeMode", int(UiSettings::Light), int(UiSettings::Light), R"("light")");
        row("accent", int(UiSettings::Cyan), int(UiSettings::Cyan), R"("cyan")");
        row("simpleTheme", true, true, "true");
        row("language", int(UiSettings::German), int(UiSettings::German), R"("de")");
        // Each row has to write something other than the default, or its change signal would not
        // fire. That is why these two write false while the other switches write true.
        row("autoUpdateSubs", false, false, "false");
        row("autoPing", false, false, "false");
        row("routingMode", int(UiSettings::Smart), int(UiSettings::Smart), R"("smart")");
        // Spaces around the address are trimmed before it is kept, so neither the property nor the
        // stored record has them.
        row("tunnelDns", QStringLiteral(" 9.9.9.9 "), QStringLiteral("9.9.9.9"), R"("9.9.9.9")");
        row("killSwitch", true, true, "true");
        row("enableMux", true, true, "true");
        row("enableFragment", true, true, "true");
        row("tunStack", QStringLiteral("mixed"), QStringLiteral("mixed"), R"("mixed")");
        row("mtu", 1400, 1400, "1400");
        row("enableFakedns", true, true, "true");
        row("ipv6", true, true, "true");
    }
    // Writes one property through the meta-object and then checks three places: the property read
    // back, the change signals of all settings, and the record in the store.
    void settingWrittenAsAProperty()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(QVariant, read);
        QFETCH(QString, stored);
        ServiceContainer *c = container();
        UiSettings settings(c->settings());
        const QMetaObject *meta = settings.metaObject();
        // QHash needs values it can copy and a QSignalSpy cannot be copied, so the hash shares
        // pointers to them.
        QHash<QByteArray, std::shared_ptr<QSignalSpy>> spies;
        // Starting at propertyOffset() leaves out what QObject itself declares, such as
        // objectName, so just the settings are watched.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            spies.insert(meta->property(i).name(), std::make_shared<QSignalSpy>(&settings, meta->property(i).notifySignal()));
        // One for each row of the data table. A setting added to UiSettings fails here until this
        // number is raised, a reminder to add its row as well.
        QCOMPARE(spies.size(), 15);

        // setProperty() returns false for a name the class does not declare, so a renamed property
        // is caught here.
        QVERIFY(settings.setProperty(property.constData(), value));
        const QVariant now = settings.property(property.constData());
        // Enumeration properties come back as their own enum type, while the table holds ints.
        // They are converted first so that the two variants compare by number.
        QCOMPARE(now.metaType().flags().testFlag(QMetaType::IsEnumeration) ? QVariant(now.toInt()) : now, read);
        for (auto it = spies.cbegin(); it != spies.cend(); ++it)
            QVERIFY2(it.value()->size() == (it.key() == property ? 1 : 0), it.key().constData());
        // Reads the secure store's value directly, past the settings controller. Parsing runs
        // without exceptions: missing or broken text yields a value that is no object, the result
        // is an empty string, and the polling below goes on.
        const auto storedMember = [this, key = property.toStdString()] {
            const OJson record = OJson::parse(m_container.stores.secure->values.value(QStringLiteral("zelvo_settings")).toStdString(),
                                              nullptr, false);
            return record.is_object() && record.contains(key) ? QString::fromStdString(record.at(key).dump()) : QString();
        };
        // The property changes at once but the store is written later, so this has to poll where
        // the checks above did not.
        QTRY_COMPARE(storedMember(), stored);
    }

    // Writes that leave a setting as it was announce nothing: a value of an enumeration that
    // names no member changes nothing at all, a negative MTU is stored as the 0 it already is.
    // A record replaced as a whole (a restore) announces exactly the settings that differ.
    void settingsAnnounceOnlyChangedValues()
    {
        ServiceContainer *c = container();
        UiSettings settings(c->settings());
        QSignalSpy accent(&settings, &UiSettings::accentChanged);
        QSignalSpy mtu(&settings, &UiSettings::mtuChanged);
        QSignalSpy dns(&settings, &UiSettings::tunnelDnsChanged);
        QSignalSpy ipv6(&settings, &UiSettings::ipv6Changed);
        QSignalSpy language(&settings, &UiSettings::languageChanged);
        QSignalSpy theme(&settings, &UiSettings::themeModeChanged);
        // A starting count, since loading may already have written something; only the difference
        // matters.
        const int writes = m_container.stores.secure->writes;

        // Neither 42 nor -1 is a member of its enumeration. They must be dropped before reaching
        // the settings, leaving the defaults Violet and Dark.
        settings.setProperty("accent", 42);
        settings.setProperty("themeMode", -1);
        QCOMPARE(settings.accent(), UiSettings::Violet);
        QCOMPARE(settings.themeMode(), UiSettings::Dark);
        // A wrongly started write would reach the store only later, so it gets 50 ms to show up
        // before the count is compared.
        QTest::qWait(50);
        QCOMPARE(m_container.stores.secure->writes, writes);

        // Comes after the write count was compared, because only the two invalid enumeration
        // values are held to causing no write. For the MTU the value and the silence of its signal
        // count.
        settings.setMtu(-5);
        QCOMPARE(c->settings()->state().mtu, 0);

        // Starts from the current state and changes two members, so a restore that announced
        // everything would trip the four quiet spies below.
        OJson record = c->settings()->state().toJson();
        record["tunnelDns"] = "8.8.8.8";
        record["ipv6"] = true;
        QVERIFY(await(c->settings()->restore(record)));
        QCOMPARE(settings.tunnelDns(), QStringLiteral("8.8.8.8"));
        QVERIFY(settings.ipv6());
        QCOMPARE(dns.size(), 1);
        QCOMPARE(ipv6.size(), 1);
        for (const QSignalSpy *quiet : {&accent, &mtu, &language, &theme})
            QCOMPARE(quiet->size(), 0);
    }

    // The blank text must not even reach the import. The second call, with real text, shows that
    // the import is connected, so the earlier count of 0 means something.
    void restoreWithBlankTextDoesNothing()
    {
        ServiceContainer *c = container();
        SettingsView view(c->settings(), c->strings());
        int imports = 0;
        view.setBackup([]() -> QCoro::Task<> { co_return; },
                       [&imports](QString) -> QCoro::Task<std::optional<SettingsView::RestoreCounts>> {
                           ++imports;
                           co_return SettingsView::RestoreCounts{3, 1};
                       });
        QSignalSpy done(&view, &SettingsView::restoreDone);
        QSignalSpy failed(&view, &SettingsView::restoreFailed);
        view.restoreBackup(QStringLiteral("  \n\t "));
        QCOMPARE(imports, 0);
        view.restoreBackup(QStringLiteral("{\"app\":\"zelvonet\"}"));
        QTRY_COMPARE(done.size(), 1);
        // Still 1 after the second restore has finished, so the blank call did not start an import
        // late either.
        QCOMPARE(imports, 1);
        // Each count picks its own singular or plural: "3 configs" but "1 subscription".
        QCOMPARE(done.first().first().toString(), QStringLiteral("Restored 3 configs, 1 subscription"));
        QCOMPARE(failed.size(), 0);
    }

    // An import that returns no counts says the text was not a backup, and the view turns that
    // into restoreFailed.
    void restoreOfSomethingElseFails()
    {
        ServiceContainer *c = container();
        SettingsView view(c->settings(), c->strings());
        view.setBackup({}, [](QString) -> QCoro::Task<std::optional<SettingsView::RestoreCounts>> {
            co_return std::nullopt;
        });
        QSignalSpy failed(&view, &SettingsView::restoreFailed);
        view.restoreBackup(QStringLiteral("not a backup"));
        QTRY_COMPARE(failed.size(), 1);
    }

    // The settings screen's backup actions reach the container's library and settings.
    void backupThroughTheContainer()
    {
        // Keeps the last text it was given, so the export can be examined without touching the
        // system clipboard.
        struct FakeClipboard : Clipboard {
            QString text;
            void setText(const QString &t) override { text = t; }
        } clipboard;
        ServiceContainer *c = container();
        SettingsView view(c->settings(), c->strings());
        DashboardServices dashboard;
        // Supplies the real backup and restore actions that the two tests before this one replaced
        // through setBackup().
        connectScreens(*c, view, dashboard, clipboard);

        QSignalSpy done(&view, &SettingsView::restoreDone);
        QSignalSpy failed(&view, &SettingsView::restoreFailed);
        // Valid JSON but an array, so it takes the failure path because of its shape and not
        // because of a parse error.
        view.restoreBackup(QStringLiteral("[1, 2]"));
        QTRY_COMPARE(failed.size(), 1);

        const QString link = QStringLiteral("vless://id@restored.example:443#Restored");
        // A minimal backup with one imported config and one setting. The %1 is filled with the
        // link, which is looked for again in the export.
        view.restoreBackup(QStringLiteral(R"({"app":"zelvonet","imported":[{"id":"a","remark":"Restored","uri":"%1"}],)"
                                          R"("settings":{"tunnelDns":"8.8.8.8"}})").arg(link));
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toString(), QStringLiteral("Restored 1 config, 0 subscriptions"));
        QTRY_COMPARE(c->settings()->state().tunnelDns, QStringLiteral("8.8.8.8"));
        // The configs screen's state holds the restored config without a refresh.
        QTRY_COMPARE(c->configsController()->state().importedConfigs.size(), 1);

        QSignalSpy exported(&view, &SettingsView::backupExported);
        view.exportBackup();
        QTRY_COMPARE(exported.size(), 1);
        // The export has to contain what was just restored, which closes the circle from text to
        // library and settings and back to text. The space after the colon below belongs to the
        // indented form the export is written in.
        QVERIFY(clipboard.text.contains(link));
        QVERIFY(clipboard.text.contains(QStringLiteral("\"tunnelDns\": \"8.8.8.8\"")));
        // This name must not turn up anywhere in text that leaves the app through the clipboard.
        QVERIFY(!clipboard.text.contains(QStringLiteral("backendOrigin")));
    }

    void pauseAndResume()
    {
        DashboardServices d;
        // The clock hook returns this variable, so time moves only where the test moves it and no
        // real waiting is needed.
        QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        int heartbeats = 0;
        QList<qint64> refreshes;
        DashboardServices::Hooks hooks;
        hooks.heartbeat = [&] { ++heartbeats; };
        hooks.autoRefreshOnResume = [&](qint64 ms) { refreshes.append(ms); };
        hooks.clock = [&] { return now; };
        d.setHooks(hooks);

        d.resumed(); // not preceded by a pause: a heartbeat, no refresh
        QCOMPARE(heartbeats, 1);
        QVERIFY(refreshes.isEmpty());

        d.paused();
        now = now.addSecs(400);
        d.paused(); // a second pause keeps the first time
        now = now.addSecs(20);
        d.resumed();
        QCOMPARE(heartbeats, 2);
        // Counted from the first pause: 400 s + 20 s = 420 s, or 420'000 ms. Had the second pause
        // restarted the count, it would be 20'000.
        QCOMPARE(refreshes, QList<qint64>{420'000});
        // The previous resume used up the pause, so this one asks for no further refresh.
        d.resumed();
        QCOMPARE(refreshes.size(), 1);
    }

    void firstFrameTasks_data()
    {
        QTest::addColumn<bool>("mounted");
        QTest::newRow("mounted") << true;
        QTest::newRow("gone before the tasks ran") << false;
    }
    // Records the order in which the start-up hooks run. When the dashboard is already gone, the
    // announcement and the link intake are left out and only the heartbeat remains.
    void firstFrameTasks()
    {
        QFETCH(bool, mounted);
        DashboardServices d;
        QStringList order;
        DashboardServices::Hooks hooks;
        hooks.fetchAnnouncement = [&]() -> QCoro::Task<std::optional<Announcement>> {
            // Runs as soon as the hook is called, before anything is awaited, which is why the
            // order can be compared below without polling.
            order.append(QStringLiteral("announcement"));
            Announcement a;
            a.id = QStringLiteral("a1");
            a.title = QStringLiteral("Hello");
            co_return a;
        };
        hooks.startLinkIntake = [&] { order.append(QStringLiteral("links")); };
        hooks.heartbeat = [&] { order.append(QStringLiteral("heartbeat")); };
        d.setHooks(hooks);
        QSignalSpy shown(&d, &DashboardServices::announcementReady);
        d.afterFirstFrame(mounted);
        d.afterFirstFrame(mounted); // once per dashboard
        // Each name appears once although afterFirstFrame() was called twice.
        const QStringList expected = mounted ? QStringList{"announcement", "links", "heartbeat"} : QStringList{"heartbeat"};
        QCOMPARE(order, expected);
        QTRY_COMPARE(shown.size(), mounted ? 1 : 0);
        if (mounted)
            QCOMPARE(shown.first().first().toMap().value("title").toString(), QStringLiteral("Hello"));
    }

    // Announcement links open only for http and https, and only with a host. Other schemes could
    // start programs or open local files, so they are refused even when the URL is well formed.
    void openableUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://example.org/news?id=1" << true;
        // Schemes do not depend on case, so upper case must not turn a web address away.
        QTest::newRow("http upper case scheme") << "HTTP://example.org" << true;
        QTest::newRow("file") << "file:///C:/Windows/System32/calc.exe" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "ms-settings:network" << false;
        QTest::newRow("not a url") << "ht tp://::" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("empty") << "" << false;
    }
    void openableUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(DashboardServices::isOpenableUrl(url), openable);
    }

    void privacyText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("persian");
        QTest::newRow("en") << "en" << false;
        // A locale without a policy text of its own gets the English one.
        QTest::newRow("de reads English") << "de" << false;
        QTest::newRow("fa") << "fa" << true;
        // A region suffix must not make a Persian locale fall back to English.
        QTest::newRow("fa_IR") << "fa_IR" << true;
    }
    void privacyText()
    {
        QFETCH(QString, locale);
        QFETCH(bool, persian);
        const QString text = privacyPolicyText(locale);
        // Persian reads right to left although it opens with the app's Latin name.
        QCOMPARE(text.startsWith(QChar(0x200F)), persian);
        // Skips the right-to-left mark in Persian, so both texts are checked from their first
        // visible character.
        QVERIFY(text.sliced(persian ? 1 : 0).startsWith(QStringLiteral("Zelvonet")));
        // The placeholder in the template has to be replaced or removed before the text is shown.
        QVERIFY(!text.contains(QStringLiteral("{{ADS}}")));
        if (persian) {
            for (const char *h : {"آنچه جمع‌آوری نمی‌کنیم", "آمار ناشناس", "کانفیگ‌های رایگان", "تبلیغات", "اشخاص ثالث",
                                  "داده‌ها روی دستگاه شما می‌مانند", "کودکان", "تغییرات", "تماس"})
                QVERIFY2(text.contains(QString::fromUtf8(h)), h);
            QVERIFY(text.indexOf(QString::fromUtf8("اشخاص ثالث")) < text.indexOf(QString::fromUtf8("داده‌ها روی")));
        } else {
            // Each search starts at the previous heading, so the headings must be present and in
            // this order. A missing one gives -1, which fails the same comparison as one out of
            // place.
            int at = 0;
            for (const char *h : {"WHAT WE DO NOT COLLECT", "ANONYMOUS ANALYTICS", "FREE CONFIGURATIONS",
                                  "DATA STAYS ON YOUR DEVICE", "CHILDREN", "CHANGES", "CONTACT"}) {
                const int next = text.indexOf(QString::fromLatin1(h), at);
                QVERIFY2(next > at, h);
                at = next;
            }
            QVERIFY(text.contains(QStringLiteral("FREE CONFIGURATIONS")));
            // There is never more than one empty line between two paragraphs.
            QVERIFY(!text.contains(QStringLiteral("\n\n\n")));
        }
    }

    // The height is 90% of the display's, kept between 640 and 750, and the width stays 360. For
    // 728 that is 655.2; 1040 gives 936 and is cut to 750; 600 gives 540 and is raised to 640,
    // even though that is taller than the display.
    void fittedSize_data()
    {
        QTest::addColumn<std::optional<QSizeF>>("display");
        QTest::addColumn<QSizeF>("window");
        QTest::newRow("1366 x 728") << std::optional<QSizeF>(QSizeF(1366, 728)) << QSizeF(360, 655.2);
        QTest::newRow("1920 x 1040") << std::optional<QSizeF>(QSizeF(1920, 1040)) << QSizeF(360, 750);
        QTest::newRow("800 x 600") << std::optional<QSizeF>(QSizeF(800, 600)) << QSizeF(360, 640);
        QTest::newRow("narrow 300 x 900 still 360 wide") << std::optional<QSizeF>(QSizeF(300, 900)) << QSizeF(360, 750);
        // With no size to go by, the window takes the full 750. An empty display is treated the
        // same, instead of being raised from 0 to the 640 minimum.
        QTest::newRow("display query failed") << std::optional<QSizeF>() << QSizeF(360, 750);
        QTest::newRow("empty display") << std::optional<QSizeF>(QSizeF(0, 0)) << QSizeF(360, 750);
    }
    void fittedSize()
    {
        QFETCH(std::optional<QSizeF>, display);
        QFETCH(QSizeF, window);
        const QSizeF got = DesktopIntegration::fittedSize(display);
        QCOMPARE(got.width(), window.width());
        // 90% of 728 has no exact binary form, so the height is compared with a small tolerance.
        QVERIFY2(qAbs(got.height() - window.height()) < 1e-9, qPrintable(QString::number(got.height())));
    }

    void trayMenu_data()
    {
        QTest::addColumn<std::optional<Runtime>>("runtime");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("toggleEnabled");
        QTest::addColumn<QString>("tooltip");
        // The end shared by every menu. Empty labels are the separators.
        const QStringList tail{"", "Show / Hide Zelvonet", "", "Quit Zelvonet"};
        // Without a remark the menu has no second line and the tooltip no third part.
        auto rt = [](VpnState s, std::optional<QString> remark = std::nullopt) {
            return std::optional<Runtime>(Runtime{s, remark});
        };
        // With no runtime the app's name takes the place of the status, which is why the tooltip
        // has it twice.
        QTest::newRow("before attach") << std::optional<Runtime>() << (QStringList{"Zelvonet", "", "Connect"} + tail)
                                       << false << "Zelvonet · Zelvonet";
        QTest::newRow("disconnected") << rt(VpnState::disconnected)
                                      << (QStringList{"Not connected", "", "Connect"} + tail) << true
                                      << "Zelvonet · Not connected";
        // While the connection is changing the toggle is disabled, so a second click cannot cut
        // in. It reads "Connect" in every state but connected.
        QTest::newRow("connecting") << rt(VpnState::connecting, QStringLiteral("DE 1"))
                                    << (QStringList{"Connecting…", "  DE 1", "", "Connect"} + tail) << false
                                    << "Zelvonet · Connecting… · DE 1";
        QTest::newRow("connected") << rt(VpnState::connected, QStringLiteral("DE 1"))
                                   << (QStringList{"Connected", "  DE 1", "", "Disconnect"} + tail) << true
                                   << "Zelvonet · Connected · DE 1";
        QTest::newRow("disconnecting") << rt(VpnState::disconnecting, QStringLiteral("DE 1"))
                                       << (QStringList{"Disconnecting…", "  DE 1", "", "Connect"} + tail) << false
                                       << "Zelvonet · Disconnecting… · DE 1";
        // The remark decides the extra line, not the state, so the config stays visible after a
        // disconnect.
        QTest::newRow("remark kept after a disconnect") << rt(VpnState::disconnected, QStringLiteral("DE 1"))
                                       << (QStringList{"Not connected", "  DE 1", "", "Connect"} + tail) << true
                                       << "Zelvonet · Not connected · DE 1";
        QTest::newRow("error") << rt(VpnState::error) << (QStringList{"Error", "", "Connect"} + tail) << true
                               << "Zelvonet · Error";
    }
    // Compares all labels in order, separators included, then whether each entry can be clicked.
    // The status lines are information only and stay disabled; show/hide and quit must work in
    // every state.
    void trayMenu()
    {
        QFETCH(std::optional<Runtime>, runtime);
        QFETCH(QStringList, labels);
        QFETCH(bool, toggleEnabled);
        QFETCH(QString, tooltip);
        const auto items = DesktopIntegration::buildMenu(runtime);
        QStringList got;
        for (const auto &item : items) {
            got.append(item.label);
            if (item.key == QLatin1String("toggle_vpn"))
                QCOMPARE(item.enabled, toggleEnabled);
            else if (item.key == QLatin1String("status") || item.key == QLatin1String("status_config"))
                QVERIFY(!item.enabled);
            else if (!item.isSeparator())
                QVERIFY(item.enabled);
        }
        QCOMPARE(got, labels);
        QCOMPARE(DesktopIntegration::tooltip(runtime), tooltip);
    }

    // The instance follows the runtime only once attached; a toggle before that does nothing.
    // Every raster size of the logo is in the resources and loads.
    void appIconSizes()
    {
        const QIcon icon = DesktopIntegration::appIcon();
        const QList<QSize> sizes = icon.availableSizes();
        QCOMPARE(sizes.size(), 9);
        // QIcon does not scale a pixmap up, so an image that is missing or smaller than its
        // declared size gives a different size here.
        for (const QSize &size : sizes)
            QCOMPARE(icon.pixmap(size).size(), size);
    }

    void trayFollowsTheRuntimeAfterAttach()
    {
        DesktopIntegration tray;
        // Before attach() the instance shows the bare name, unlike the static tooltip() for an
        // empty runtime, which gives "Zelvonet · Zelvonet".
        QCOMPARE(tray.currentTooltip(), QStringLiteral("Zelvonet"));
        // A runtime set before attach() must not show: the menu still begins with the app's name.
        tray.setRuntime({VpnState::connected, QStringLiteral("X")});
        QCOMPARE(tray.menu().first().label, QStringLiteral("Zelvonet"));
        tray.onMenuItemClick(QStringLiteral("toggle_vpn"));
        int toggles = 0;
        tray.attach([&] { ++toggles; });
        tray.onMenuItemClick(QStringLiteral("toggle_vpn"));
        // A key the menu does not know is ignored, so the count below comes from the one toggle
        // after attach().
        tray.onMenuItemClick(QStringLiteral("nonsense"));
        QCOMPARE(toggles, 1);
        tray.setRuntime({VpnState::connecting, QStringLiteral("X")});
        QCOMPARE(tray.menu().first().label, QStringLiteral("Connecting…"));
        QCOMPARE(tray.currentTooltip(), QStringLiteral("Zelvonet · Connecting… · X"));
    }

    // Both ask for the end once, through the same quit. Without a system tray nothing could
    // bring a hidden window back, so closing the window is one of them; after the request a
    // close is let through.
    void quitPaths_data()
    {
        QTest::addColumn<bool>("byClose");
        QTest::newRow("closing the window without a tray") << true;
        QTest::newRow("the tray's quit") << false;
    }
    void quitPaths()
    {
        QFETCH(bool, byClose);
        // With a tray present, closing the window is not a request to quit, so the first row would
        // not apply.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("needs a display without a system tray (offscreen has none)");
        DesktopIntegration desktop;
        QWindow window;
        desktop.setWindow(&window);
        window.show();
        QSignalSpy quit(&desktop, &DesktopIntegration::quitRequested);
        if (byClose)
            QVERIFY(window.close());
        else
            desktop.onMenuItemClick(QStringLiteral("quit"));
        QCOMPARE(quit.size(), 1);
        QVERIFY(desktop.quitting());
        // A second request must not announce the quit again; the count is compared once more at
        // the end.
        desktop.onMenuItemClick(QStringLiteral("quit"));
        // The first row's close has already hidden the window, so it is shown again to have
        // something to close in both rows.
        window.show();
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        QCOMPARE(quit.size(), 1);
        desktop.shutdown();
    }
};

// Supplies the application object that the windows, icons and timers above need. The moc file is
// included after it because a class with Q_OBJECT defined in a .cpp file needs its generated code
// in the same translation unit.
QTEST_MAIN(TestUiLogic)
#include "tst_UiLogic.moc"
