// The logic behind the screens that lives in C++: settings value labels and the MTU field,
// restore input, pause and resume, announcement addresses, the privacy text, and the desktop
// window size and tray menu.

#include "DashboardServices.h"
#include "PrivacyPolicy.h"
#include "ScreenWiring.h"
#include "SettingsView.h"
#include "fixtures/FakeKeychain.h"
#include "fixtures/TestHelpers.h"
#include "l10n/Format.h"
#include "l10n/LocaleProviders.h"
#include "library/ConfigsController.h"
#include "library/ImportedConfigs.h"
#include "shell/DesktopIntegration.h"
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
Q_DECLARE_METATYPE(std::optional<QSizeF>)
Q_DECLARE_METATYPE(std::optional<Runtime>)

class TestUiLogic : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeSecureStore::Shared> m_secure;
    std::unique_ptr<ServiceContainer> m_container;

    // A container whose store holds the given settings record (none when empty).
    ServiceContainer *container(const QByteArray &storedSettings = {})
    {
        m_secure = std::make_shared<FakeSecureStore::Shared>();
        ServiceContainer::Options o;
        o.secureStore = [s = m_secure] { return std::make_unique<FakeSecureStore>(s); };
        o.fileStorePath = freshDir(QStringLiteral("ui-logic")) + QStringLiteral("/store.json");
        m_container = std::make_unique<ServiceContainer>(o);
        if (!storedSettings.isEmpty())
            await(m_container->appStorage()->write(QStringLiteral("zelvo_settings"), QString::fromUtf8(storedSettings)));
        await(m_container->settings()->loaded());
        return m_container.get();
    }

private Q_SLOTS:
    // Settings writes started by a test finish before its container goes.
    void cleanup()
    {
        QTest::qWait(50);
        m_container.reset();
    }

    void valueLabels_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("dns");
        QTest::addColumn<QString>("mtu");
        QTest::addColumn<QString>("stack");
        QTest::addColumn<QString>("language");
        QTest::newRow("defaults") << QByteArray() << "Dark" << "Cloudflare" << "Auto" << "gVisor" << "English";
        // The record has no "system" theme: a stored one reads as dark.
        QTest::newRow("theme system, light stack names")
            << QByteArray("{\"themeMode\":\"system\",\"tunStack\":\"mixed\",\"language\":\"en\"}") << "Dark"
            << "Cloudflare" << "Auto" << "Mixed" << "English";
        QTest::newRow("light, google dns, mtu 1400")
            << QByteArray("{\"themeMode\":\"light\",\"tunnelDns\":\"8.8.8.8\",\"mtu\":1400,\"tunStack\":\"system\",\"language\":\"en\"}")
            << "Light" << "Fast & global" << "1400" << "System" << "English";
        QTest::newRow("dns outside the three shown as is, mtu below 1 is auto")
            << QByteArray("{\"tunnelDns\":\"208.67.222.222\",\"mtu\":-5,\"tunStack\":\"weird\",\"language\":\"en\"}")
            << "Dark" << "208.67.222.222" << "Auto" << "gVisor" << "English";
    }
    void valueLabels()
    {
        QFETCH(QByteArray, stored);
        ServiceContainer *c = container(stored);
        SettingsView view(c->settings(), c->strings());
        const Strings en(QStringLiteral("en"));
        auto expect = [&](const QString &text) {
            // Expected values are either the English text of a key or literal text.
            return text;
        };
        QFETCH(QString, theme);
        QFETCH(QString, dns);
        QFETCH(QString, mtu);
        QFETCH(QString, stack);
        QFETCH(QString, language);
        QVERIFY2(view.themeLabel().contains(expect(theme), Qt::CaseInsensitive), qPrintable(view.themeLabel()));
        QVERIFY2(view.dnsLabel().contains(dns, Qt::CaseInsensitive), qPrintable(view.dnsLabel()));
        QVERIFY2(view.mtuLabel().contains(mtu, Qt::CaseInsensitive), qPrintable(view.mtuLabel()));
        QVERIFY2(view.stackLabel().contains(stack, Qt::CaseInsensitive), qPrintable(view.stackLabel()));
        QCOMPARE(view.languageLabel(), language == QLatin1String("English") ? en.t("languageEnglish") : language);
    }

    // Languages other than English and Persian are named in their own language, untranslated.
    // A language switch re-announces every label at once, in the new language, and a restore
    // toast made right after it has the new language's digits.
    void labelsFollowALanguageSwitch()
    {
        ServiceContainer *c = container();
        SettingsView view(c->settings(), c->strings());
        view.setBackup({}, [](QString) -> QCoro::Task<std::optional<SettingsView::RestoreCounts>> {
            co_return SettingsView::RestoreCounts{3, 12};
        });
        const auto names = [&view] {
            QStringList out;
            const QVariantMap map = view.languageNames();
            for (const char *code : {"system", "en", "fa", "ru", "zh", "de", "es"})
                out.append(map.value(QLatin1String(code)).toString());
            return out;
        };
        const Strings en(QStringLiteral("en"));
        // Persian texts carry their right-to-left base direction.
        const auto fa = [](const char *key) { return QChar(0x200F) + Strings(QStringLiteral("fa")).t(QLatin1String(key)); };
        const QStringList own{"Русский", "中文", "Deutsch", "Español"};
        QCOMPARE(names(), (QStringList{en.t("languageSystem"), en.t("languageEnglish"), en.t("languagePersian")} + own));

        QSignalSpy changed(&view, &SettingsView::changed);
        QSignalSpy done(&view, &SettingsView::restoreDone);
        connect(c->strings(), &StringsState::changed, this, [&view] { view.restoreBackup(QStringLiteral("{}")); });
        view.setLanguage(QStringLiteral("fa"));
        QTRY_VERIFY(view.languageLabel() == fa("languagePersian") && !changed.isEmpty());
        QCOMPARE(names(), (QStringList{fa("languageSystem"), fa("languageEnglish"), fa("languagePersian")} + own));
        QCOMPARE(view.themeLabel(), fa("themeDark"));
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toString(), fmt(fa("restoreDone"), {QStringLiteral("۳"), QStringLiteral("۱۲")}));
    }

    void mtuField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mtu");
        QTest::newRow("1400") << "1400" << 1400;
        QTest::newRow("spaces around") << " 1280 " << 1280;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("digits and letters") << "14a0" << 0;
        QTest::newRow("negative") << "-1" << 0;
        QTest::newRow("too large for int") << "99999999999" << 0;
    }
    void mtuField()
    {
        QFETCH(QString, text);
        QFETCH(int, mtu);
        QCOMPARE(SettingsView::parseMtu(text), mtu);
    }

    void savedMtuReachesTheRow()
    {
        ServiceContainer *c = container();
        SettingsView view(c->settings(), c->strings());
        QSignalSpy changed(c->settings(), &SettingsController::stateChanged);
        view.saveMtu(QStringLiteral("1400"));
        QTRY_COMPARE(c->settings()->state().mtu, 1400);
        QCOMPARE(view.mtuLabel(), QStringLiteral("1400"));
        view.saveMtu(QString());
        QTRY_COMPARE(c->settings()->state().mtu, 0);
        QCOMPARE(view.mtuLabel(), c->strings()->t(QStringLiteral("mtuAuto")));
    }

    void settersByName()
    {
        ServiceContainer *c = container();
        SettingsView view(c->settings(), c->strings());
        view.setThemeMode(QStringLiteral("light"));
        QTRY_COMPARE(view.themeMode(), QStringLiteral("light"));
        view.setThemeMode(QStringLiteral("sepia")); // unknown: nothing changes
        view.setLanguage(QStringLiteral("fa"));
        QTRY_COMPARE(c->locale()->value(), QStringLiteral("fa"));
        QCOMPARE(view.themeMode(), QStringLiteral("light"));
        view.setSwitch(QStringLiteral("killSwitch"), true);
        QTRY_VERIFY(c->settings()->state().killSwitch);
        view.setSwitch(QStringLiteral("noSuchField"), true);
        view.setTunnelDns(QStringLiteral("9.9.9.9"));
        QTRY_COMPARE(view.tunnelDns(), QStringLiteral("9.9.9.9"));
    }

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
        QCOMPARE(imports, 1);
        QCOMPARE(done.first().first().toString(), QStringLiteral("Restored 3 configs, 1 subscriptions"));
        QCOMPARE(failed.size(), 0);
    }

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
        struct FakeClipboard : Clipboard {
            QString text;
            void setText(const QString &t) override { text = t; }
        } clipboard;
        ServiceContainer *c = container();
        SettingsView view(c->settings(), c->strings());
        DashboardServices dashboard;
        connectScreens(*c, view, dashboard, clipboard);

        QSignalSpy done(&view, &SettingsView::restoreDone);
        QSignalSpy failed(&view, &SettingsView::restoreFailed);
        view.restoreBackup(QStringLiteral("[1, 2]"));
        QTRY_COMPARE(failed.size(), 1);

        const QString link = QStringLiteral("vless://id@restored.example:443#Restored");
        view.restoreBackup(QStringLiteral(R"({"app":"zelvonet","imported":[{"id":"a","remark":"Restored","uri":"%1"}],)"
                                          R"("settings":{"tunnelDns":"8.8.8.8"}})").arg(link));
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toString(), QStringLiteral("Restored 1 configs, 0 subscriptions"));
        QTRY_COMPARE(view.tunnelDns(), QStringLiteral("8.8.8.8"));
        // The configs screen's state holds the restored config without a refresh.
        QTRY_COMPARE(c->configsController()->state().importedConfigs.size(), 1);

        QSignalSpy exported(&view, &SettingsView::backupExported);
        view.exportBackup();
        QTRY_COMPARE(exported.size(), 1);
        QVERIFY(clipboard.text.contains(link));
        QVERIFY(clipboard.text.contains(QStringLiteral("\"tunnelDns\": \"8.8.8.8\"")));
        QVERIFY(!clipboard.text.contains(QStringLiteral("backendOrigin")));
    }

    void pauseAndResume()
    {
        DashboardServices d;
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
        QCOMPARE(refreshes, QList<qint64>{420'000});
        d.resumed();
        QCOMPARE(refreshes.size(), 1);
    }

    void firstFrameTasks_data()
    {
        QTest::addColumn<bool>("mounted");
        QTest::newRow("mounted") << true;
        QTest::newRow("gone before the tasks ran") << false;
    }
    void firstFrameTasks()
    {
        QFETCH(bool, mounted);
        DashboardServices d;
        QStringList order;
        DashboardServices::Hooks hooks;
        hooks.fetchAnnouncement = [&]() -> QCoro::Task<std::optional<Announcement>> {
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
        const QStringList expected = mounted ? QStringList{"announcement", "links", "heartbeat"} : QStringList{"heartbeat"};
        QCOMPARE(order, expected);
        QTRY_COMPARE(shown.size(), mounted ? 1 : 0);
        if (mounted)
            QCOMPARE(shown.first().first().toMap().value("title").toString(), QStringLiteral("Hello"));
    }

    void openableUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://example.org/news?id=1" << true;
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
        QTest::newRow("de reads English") << "de" << false;
        QTest::newRow("fa") << "fa" << true;
        QTest::newRow("fa_IR") << "fa_IR" << true;
    }
    void privacyText()
    {
        QFETCH(QString, locale);
        QFETCH(bool, persian);
        const QString text = privacyPolicyText(locale);
        // Persian reads right to left although it opens with the app's Latin name.
        QCOMPARE(text.startsWith(QChar(0x200F)), persian);
        QVERIFY(text.sliced(persian ? 1 : 0).startsWith(QStringLiteral("Zelvonet")));
        QVERIFY(!text.contains(QStringLiteral("{{ADS}}")));
        if (persian) {
            for (const char *h : {"آنچه جمع‌آوری نمی‌کنیم", "آمار ناشناس", "کانفیگ‌های رایگان", "تبلیغات", "اشخاص ثالث",
                                  "داده‌ها روی دستگاه شما می‌مانند", "کودکان", "تغییرات", "تماس"})
                QVERIFY2(text.contains(QString::fromUtf8(h)), h);
            QVERIFY(text.indexOf(QString::fromUtf8("اشخاص ثالث")) < text.indexOf(QString::fromUtf8("داده‌ها روی")));
        } else {
            int at = 0;
            for (const char *h : {"WHAT WE DO NOT COLLECT", "ANONYMOUS ANALYTICS", "FREE CONFIGURATIONS",
                                  "DATA STAYS ON YOUR DEVICE", "CHILDREN", "CHANGES", "CONTACT"}) {
                const int next = text.indexOf(QString::fromLatin1(h), at);
                QVERIFY2(next > at, h);
                at = next;
            }
            QVERIFY(text.contains(QStringLiteral("FREE CONFIGURATIONS")));
            QVERIFY(!text.contains(QStringLiteral("\n\n\n")));
        }
    }

    void fittedSize_data()
    {
        QTest::addColumn<std::optional<QSizeF>>("display");
        QTest::addColumn<QSizeF>("window");
        QTest::newRow("1366 x 728") << std::optional<QSizeF>(QSizeF(1366, 728)) << QSizeF(360, 655.2);
        QTest::newRow("1920 x 1040") << std::optional<QSizeF>(QSizeF(1920, 1040)) << QSizeF(360, 750);
        QTest::newRow("800 x 600") << std::optional<QSizeF>(QSizeF(800, 600)) << QSizeF(360, 640);
        QTest::newRow("narrow 300 x 900 still 360 wide") << std::optional<QSizeF>(QSizeF(300, 900)) << QSizeF(360, 750);
        QTest::newRow("display query failed") << std::optional<QSizeF>() << QSizeF(360, 750);
        QTest::newRow("empty display") << std::optional<QSizeF>(QSizeF(0, 0)) << QSizeF(360, 750);
    }
    void fittedSize()
    {
        QFETCH(std::optional<QSizeF>, display);
        QFETCH(QSizeF, window);
        const QSizeF got = DesktopIntegration::fittedSize(display);
        QCOMPARE(got.width(), window.width());
        QVERIFY2(qAbs(got.height() - window.height()) < 1e-9, qPrintable(QString::number(got.height())));
    }

    void trayMenu_data()
    {
        QTest::addColumn<std::optional<Runtime>>("runtime");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("toggleEnabled");
        QTest::addColumn<QString>("tooltip");
        const QStringList tail{"", "Show / Hide Zelvonet", "", "Quit Zelvonet"};
        auto rt = [](VpnState s, std::optional<QString> remark = std::nullopt) {
            return std::optional<Runtime>(Runtime{s, remark});
        };
        QTest::newRow("before attach") << std::optional<Runtime>() << (QStringList{"Zelvonet", "", "Connect"} + tail)
                                       << false << "Zelvonet · Zelvonet";
        QTest::newRow("disconnected") << rt(VpnState::disconnected)
                                      << (QStringList{"Not connected", "", "Connect"} + tail) << true
                                      << "Zelvonet · Not connected";
        QTest::newRow("connecting") << rt(VpnState::connecting, QStringLiteral("DE 1"))
                                    << (QStringList{"Connecting…", "  DE 1", "", "Connect"} + tail) << false
                                    << "Zelvonet · Connecting… · DE 1";
        QTest::newRow("connected") << rt(VpnState::connected, QStringLiteral("DE 1"))
                                   << (QStringList{"Connected", "  DE 1", "", "Disconnect"} + tail) << true
                                   << "Zelvonet · Connected · DE 1";
        QTest::newRow("disconnecting") << rt(VpnState::disconnecting, QStringLiteral("DE 1"))
                                       << (QStringList{"Disconnecting…", "  DE 1", "", "Connect"} + tail) << false
                                       << "Zelvonet · Disconnecting… · DE 1";
        QTest::newRow("remark kept after a disconnect") << rt(VpnState::disconnected, QStringLiteral("DE 1"))
                                       << (QStringList{"Not connected", "  DE 1", "", "Connect"} + tail) << true
                                       << "Zelvonet · Not connected · DE 1";
        QTest::newRow("error") << rt(VpnState::error) << (QStringList{"Error", "", "Connect"} + tail) << true
                               << "Zelvonet · Error";
    }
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
        for (const QSize &size : sizes)
            QCOMPARE(icon.pixmap(size).size(), size);
    }

    void trayFollowsTheRuntimeAfterAttach()
    {
        DesktopIntegration tray;
        QCOMPARE(tray.currentTooltip(), QStringLiteral("Zelvonet"));
        tray.setRuntime({VpnState::connected, QStringLiteral("X")});
        QCOMPARE(tray.menu().first().label, QStringLiteral("Zelvonet"));
        tray.onMenuItemClick(QStringLiteral("toggle_vpn"));
        int toggles = 0;
        tray.attach([&] { ++toggles; });
        tray.onMenuItemClick(QStringLiteral("toggle_vpn"));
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
        desktop.onMenuItemClick(QStringLiteral("quit"));
        window.show();
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        QCOMPARE(quit.size(), 1);
        desktop.shutdown();
    }
};

QTEST_MAIN(TestUiLogic)
#include "tst_UiLogic.moc"
