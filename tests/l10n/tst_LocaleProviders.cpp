/*
 * Checks that the locale and the string table track the language setting, in a test container and
 * in objects built by hand over an injected platform locale. The data-driven tests set a starting
 * language, attach signal spies, change a setting through the controller, then compare the locale,
 * the texts and the number of notices. The spies come after the starting language, so they count
 * just the change under test. The Persian digit flag lives outside the container and is put back
 * after each run.
 */
#include "fixtures/TestContainer.h"
#include "fixtures/TestHelpers.h"
#include "l10n/Format.h"
#include "l10n/Locale.h"
#include "l10n/LocaleProviders.h"
#include "storage/SettingsController.h"

#include <QSignalSpy>
#include <QTest>

using namespace zelvo;
using namespace zelvo::test;

using Step = std::function<QCoro::Task<>(SettingsController *)>;
// Lets a function be a column of test data, so that a row carries its action along with the
// results it expects.
Q_DECLARE_METATYPE(Step)

class TestLocaleProviders : public QObject
{
    Q_OBJECT

    static TestContainer makeContainer()
    {
        TestContainerOptions options;
        options.loadSettings = true;
        return makeTestContainer(makeTestStores(), options);
    }

    static Step language(AppLanguage value)
    {
        // The value is captured by copy because the row outlives this call. The lambda hands on
        // the controller's task and is no coroutine itself, so its capture is not needed once it
        // has returned.
        return [value](SettingsController *s) { return s->setLanguage(value); };
    }

private Q_SLOTS:
    // Runs after each data row too; otherwise a row that ends in Persian would leave its digits
    // switched on for the next one.
    void cleanup() { applyPersianFlag(QStringLiteral("en")); }

    // The locale and the strings follow the language setting and notify only when their value
    // changes.
    void followTheLanguageSetting_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("notifications");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("en to fa") << language(AppLanguage::fa) << "fa" << 1 << "انصراف";
        QTest::newRow("en to zh") << language(AppLanguage::zh) << "zh" << 1 << "取消";
        QTest::newRow("en to en") << language(AppLanguage::en) << "en" << 0 << "Cancel";
        QTest::newRow("another setting") << Step([](SettingsController *s) { return s->setAccent(AppAccent::cyan); })
                                         << "en" << 0 << "Cancel";
        // Ends where it began and still expects 2 notices, one for en to fa and one for fa to en,
        // so comparing just the first and last locale would not do.
        QTest::newRow("fa and back to en") << Step([](SettingsController *s) -> QCoro::Task<> {
            co_await s->setLanguage(AppLanguage::fa);
            co_await s->setLanguage(AppLanguage::en);
        }) << "en" << 2 << "Cancel";
    }

    void followTheLanguageSetting()
    {
        QFETCH(Step, step);
        QFETCH(QString, locale);
        QFETCH(int, notifications);
        QFETCH(QString, cancel);
        const TestContainer container = makeContainer();
        // Set explicitly so that the rows do not depend on the default language; its own notice
        // comes before the spies exist.
        await(container->settings()->setLanguage(AppLanguage::en));
        QSignalSpy localeSpy(container->locale(), &LocaleState::changed);
        QSignalSpy stringsSpy(container->strings(), &StringsState::changed);
        QCOMPARE(container->locale()->value(), QStringLiteral("en"));

        await(step(container->settings()));
        QCOMPARE(container->locale()->value(), locale);
        QCOMPARE(container->strings()->locale(), locale);
        QCOMPARE(container->strings()->value().t(QStringLiteral("cancel")), cancel);
        // What screens show carries the language's base direction.
        QCOMPARE(container->strings()->t(QStringLiteral("cancel")), withBaseDirection(cancel, locale));
        QCOMPARE(localeSpy.count(), notifications);
        QCOMPARE(stringsSpy.count(), notifications);
    }

    // `system` resolves through the platform's locale; switching between `system` and the
    // platform's own language is no change of locale.
    void systemUsesThePlatformLocale_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<AppLanguage>("from");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("notifications");
        QTest::newRow("Persian platform, from fa") << "fa_IR" << AppLanguage::fa << "fa" << 0;
        QTest::newRow("Persian platform, from en") << "fa_IR" << AppLanguage::en << "fa" << 1;
        // French has no row of its own in the strings and resolves to en, so leaving en for
        // `system` changes nothing.
        QTest::newRow("French platform, from en") << "fr_FR" << AppLanguage::en << "en" << 0;
        // The platform name may use hyphens and carry a script; zh-Hant-TW still resolves to zh,
        // one change away from de.
        QTest::newRow("Taiwanese platform, from de") << "zh-Hant-TW" << AppLanguage::de << "zh" << 1;
    }

    void systemUsesThePlatformLocale()
    {
        QFETCH(QString, platform);
        QFETCH(AppLanguage, from);
        QFETCH(QString, locale);
        QFETCH(int, notifications);
        const TestContainer container = makeContainer();
        await(container->settings()->setLanguage(from));
        // The injected function stands in for the machine's own locale. `state` is declared before
        // `strings`, which points to it, and so is destroyed after it.
        LocaleState state(container->language(), [platform] { return platform; });
        StringsState strings(&state);
        QSignalSpy spy(&state, &LocaleState::changed);
        QSignalSpy stringsSpy(&strings, &StringsState::changed);
        await(container->settings()->setLanguage(AppLanguage::system));
        QCOMPARE(state.value(), locale);
        QCOMPARE(strings.locale(), locale);
        QCOMPARE(spy.count(), notifications);
        QCOMPARE(stringsSpy.count(), notifications);
    }

    // The flag and the strings' digits already follow a new locale when its notice arrives, so
    // whatever is relabelled on the notice gets the new language's digits.
    void persianDigitsFollowTheLocaleAtItsNotice()
    {
        const TestContainer container = makeContainer();
        LocaleState *locale = container->locale();
        StringsState *strings = container->strings();
        QStringList seen;
        connect(strings, &StringsState::changed, this,
                [&] { seen << (persianFlag() ? "flag " : "no flag ") + strings->fa(QStringLiteral("42")); });
        await(container->settings()->setLanguage(AppLanguage::fa));
        await(container->settings()->setLanguage(AppLanguage::en));
        // Comparing the whole list also fixes the count at one notice per change. A notice sent
        // before the flag was updated would show up as "no flag" in the first entry.
        QCOMPARE(seen, (QStringList{QStringLiteral("flag ۴۲"), QStringLiteral("no flag 42")}));
        QCOMPARE(locale->value(), QStringLiteral("en"));
    }
};

QTEST_GUILESS_MAIN(TestLocaleProviders)
#include "tst_LocaleProviders.moc"
