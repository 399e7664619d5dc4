/*
 * Drives the localisation layer through data tables: each function ending in _data lists rows, Qt
 * Test runs the function of the same name once per row, and QFETCH reads the columns by name. The
 * rows go from choosing a locale, through looking up a text and choosing its plural form, to
 * filling in values, digits, sizes and error messages. Two tests have no rows and walk the whole
 * string table and the whole list of plural forms, checking rules that every entry must keep. The
 * one state that tests share is the process-wide Persian flag, which is put back to English after
 * each row.
 */
#include "l10n/Format.h"
#include "l10n/Locale.h"
#include "l10n/Plural.h"
#include "l10n/StringTable.h"
#include "l10n/Strings.h"
#include "storage/AppSettings.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <limits>

using namespace zelvo;

// Several slots carry the name of the function they test, such as fmt, fa and resolveLocale.
// Inside the class that name finds the slot and the search ends there, in spite of the using
// directive, so the calls to the tested functions are written with zelvo:: in front. Dropping the
// prefix would make the slot refer to itself and not compile.
class TestL10n : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot by its name after every test function, and after every row of one
    // that has rows, also when the row failed. Rows that apply "fa" therefore cannot leak the flag
    // into the next row, whatever order or selection of tests is run.
    void cleanup() { applyPersianFlag(QStringLiteral("en")); }

    // The platform column holds locale names in the spellings that systems use: with a hyphen or
    // an underscore, with a country, script, encoding or modifier, in upper case, or with nothing
    // in it. String literals can fill QString columns because Qt Test turns them into QString from
    // UTF-8.
    void resolveLocale_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("locale");
        // An explicit choice ignores the platform.
        QTest::newRow("en on a Persian platform") << AppLanguage::en << "fa_IR" << "en";
        QTest::newRow("fa") << AppLanguage::fa << "en_US" << "fa";
        QTest::newRow("ru") << AppLanguage::ru << "en_US" << "ru";
        QTest::newRow("zh") << AppLanguage::zh << "en_US" << "zh";
        QTest::newRow("de") << AppLanguage::de << "fa_IR" << "de";
        QTest::newRow("es") << AppLanguage::es << "C" << "es";
        // system: the platform's language when the table has it, else English.
        QTest::newRow("system fa") << AppLanguage::system << "fa" << "fa";
        QTest::newRow("system fa-IR") << AppLanguage::system << "fa-IR" << "fa";
        // Only the language part counts. The country AF and the encoding after the dot are
        // dropped, so this gives "fa" just as "fa-IR" does.
        QTest::newRow("system fa_AF.UTF-8") << AppLanguage::system << "fa_AF.UTF-8" << "fa";
        QTest::newRow("system fr") << AppLanguage::system << "fr_FR" << "en";
        QTest::newRow("system pt-BR") << AppLanguage::system << "pt-BR" << "en";
        // The table has one Chinese column, so a name that asks for the traditional script still
        // gets "zh" and not English.
        QTest::newRow("system zh-Hant-TW") << AppLanguage::system << "zh-Hant-TW" << "zh";
        QTest::newRow("system zh_TW") << AppLanguage::system << "zh_TW" << "zh";
        // Neither "iw" nor its current form "he" is a language of the table, so replacing the old
        // code does not help here and the result is English.
        QTest::newRow("system iw (Hebrew, not in the table)") << AppLanguage::system << "iw" << "en";
        QTest::newRow("system upper-case DE-AT") << AppLanguage::system << "DE-AT" << "de";
        QTest::newRow("system es@euro") << AppLanguage::system << "es_ES@euro" << "es";
        // "C" is the POSIX locale and names no language. It falls back to English like the empty
        // name in the next row.
        QTest::newRow("system C") << AppLanguage::system << "C" << "en";
        QTest::newRow("system empty") << AppLanguage::system << "" << "en";
    }

    void resolveLocale()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, platform);
        QFETCH(QString, locale);
        // The choice is passed as the enum's name in text, while the rows hold the enum value
        // itself, so a misspelt language in a row fails to compile instead of quietly testing the
        // fallback.
        QCOMPARE(zelvo::resolveLocale(enumName(language), platform), locale);
    }

    // Old language codes must come out as their current ones, or a platform that still reports the
    // old code would miss its language. A code that has no replacement passes through, but in
    // lower case: "XX" gives "xx".
    void deprecatedLanguageCodesAreReplaced_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("current");
        QTest::newRow("iw") << "iw" << "he";
        QTest::newRow("in") << "in" << "id";
        QTest::newRow("ji") << "ji" << "yi";
        QTest::newRow("jw") << "jw" << "jv";
        QTest::newRow("mo") << "mo" << "ro";
        QTest::newRow("three letters: tnf") << "tnf" << "prs";
        QTest::newRow("upper-case IW") << "IW" << "he";
        QTest::newRow("current code kept") << "fa" << "fa";
        QTest::newRow("unknown code kept, lower-cased") << "XX" << "xx";
    }

    void deprecatedLanguageCodesAreReplaced()
    {
        QFETCH(QString, code);
        QFETCH(QString, current);
        QCOMPARE(canonicalLanguage(code), current);
        // The same replacement must happen when the code is only the first part of a locale name:
        // "iw-ZZ" has to give "he", and "XX-ZZ" has to give "xx". The country part is there to be
        // cut off.
        QCOMPARE(languageOfLocaleName(code + QStringLiteral("-ZZ")), current);
    }

    // Two fallbacks are covered here. An unknown or empty locale reads the English text, and an
    // unknown key comes back as itself, so a missing text shows up on screen as its key and never
    // as an empty string.
    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << "en" << "cancel" << "Cancel";
        QTest::newRow("fa") << "fa" << "cancel" << "انصراف";
        QTest::newRow("ru") << "ru" << "cancel" << "Отмена";
        QTest::newRow("zh") << "zh" << "cancel" << "取消";
        QTest::newRow("de") << "de" << "cancel" << "Abbrechen";
        QTest::newRow("es") << "es" << "cancel" << "Cancelar";
        QTest::newRow("locale with country") << "fa-IR" << "save" << "ذخیره";
        QTest::newRow("locale with script") << "zh-Hant-TW" << "save" << "保存";
        QTest::newRow("language not in the table reads English") << "fr" << "save" << "Save";
        QTest::newRow("empty locale reads English") << "" << "save" << "Save";
        // These two keys are both "Connect" in English but differ in Persian, the first being an
        // action and the second the title of a tab. Merging keys because their English is equal
        // would lose one of the Persian texts.
        QTest::newRow("same English, different Persian: connect") << "fa" << "connect" << "وصل شدن";
        QTest::newRow("same English, different Persian: tabConnect") << "fa" << "tabConnect" << "اتصال";
        QTest::newRow("missing key yields the key") << "en" << "noSuchKey" << "noSuchKey";
        QTest::newRow("missing key yields the key in Persian") << "fa" << "noSuchKey" << "noSuchKey";
        // German is chosen on purpose. If case were ignored, the result would be "Abbrechen";
        // getting "Cancel" back proves that the key was not found. In English both outcomes would
        // look the same.
        QTest::newRow("keys are case-sensitive") << "de" << "Cancel" << "Cancel";
        QTest::newRow("empty key") << "ru" << "" << "";
    }

    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(Strings(locale).t(key), text);
    }

    // The rows whose six texts are fixed for every language.
    void fixedRows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("texts");
        // The texts must stand in the order of kLanguages, since the test pairs them by index:
        // English, Persian, Russian, Chinese, German, Spanish. The key also serves as the row's
        // name, so a failure names the key directly.
        const auto row = [](const char *key, QStringList texts) { QTest::newRow(key) << QString::fromLatin1(key) << texts; };
        row("cancel", {"Cancel", "انصراف", "Отмена", "取消", "Abbrechen", "Cancelar"});
        row("save", {"Save", "ذخیره", "Сохранить", "保存", "Speichern", "Guardar"});
        row("delete", {"Delete", "حذف", "Удалить", "删除", "Löschen", "Eliminar"});
        row("edit", {"Edit", "ویرایش", "Изменить", "编辑", "Bearbeiten", "Editar"});
        row("refresh", {"Refresh", "بروزرسانی", "Обновить", "刷新", "Aktualisieren", "Actualizar"});
        row("connect", {"Connect", "وصل شدن", "Подключить", "连接", "Verbinden", "Conectar"});
        row("paste", {"Paste", "چسباندن", "Вставить", "粘贴", "Einfügen", "Pegar"});
        row("copy", {"Copy", "کپی", "Копировать", "复制", "Kopieren", "Copiar"});
        row("copied", {"Copied", "کپی شد", "Скопировано", "已复制", "Kopiert", "Copiado"});
        row("manage", {"Manage", "مدیریت", "Управление", "管理", "Verwalten", "Gestionar"});
        row("name", {"Name", "نام", "Имя", "名称", "Name", "Nombre"});
        row("tabConnect", {"Connect", "اتصال", "Подключение", "连接", "Verbinden", "Conectar"});
        row("tabSettings", {"Settings", "تنظیمات", "Настройки", "设置", "Einstellungen", "Ajustes"});
        row("statusConnecting", {"Connecting…", "در حال وصل شدن…", "Подключение…", "正在连接…", "Verbinden…", "Conectando…"});
        // The lookup returns the text with its placeholder still in it. Filling in the number and
        // choosing a singular form is the work of counted, which has its own rows further down.
        row("configCount", {"%s configs", "%s کانفیگ", "%s конфигов", "%s 个配置", "%s Konfigurationen", "%s configuraciones"});
        row("daysLeft", {"%s days", "%s روز", "%s дн.", "%s 天", "%s Tage", "%s días"});
        row("importedCount", {"Added %s config(s)", "%s کانفیگ اضافه شد", "Добавлено конфигов: %s", "已添加 %s 个配置",
                              "%s Konfiguration(en) hinzugefügt", "Se añadieron %s configuración(es)"});
        row("restoreDone", {"Restored %s configs, %s subscriptions", "%s کانفیگ و %s سابسکریپشن بازیابی شد",
                            "Восстановлено конфигов: %s, подписок: %s", "已恢复 %s 个配置、%s 个订阅",
                            "%s Konfigurationen, %s Abos wiederhergestellt",
                            "Se restauraron %s configuraciones, %s suscripciones"});
        row("pingFailedCause", {"Ping failed · %s", "پینگ ناموفق · %s", "Пинг не удался · %s", "Ping 失败 · %s",
                                "Ping fehlgeschlagen · %s", "Ping fallido · %s"});
        row("languageSystem", {"Automatic (system)", "خودکار (سیستم)", "Автоматически (система)", "自动（系统）",
                               "Automatisch (System)", "Automático (sistema)"});
    }

    void fixedRows()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, texts);
        // The loop runs over kLanguages and not over the texts, so a row with too few texts would
        // read past the end of its list. QCOMPARE returns from the function at the first mismatch,
        // which means later languages of that key are not compared until the earlier one matches.
        for (size_t i = 0; i < kLanguages.size(); ++i)
            QCOMPARE(Strings(QLatin1String(kLanguages[i])).t(key), texts[qsizetype(i)]);
    }

    // Every row: six non-empty texts with the same number of "%s", no other "%", no stray
    // spaces, and Persian prefixes and suffixes joined with a zero-width non-joiner rather than a
    // space.
    void everyRowIsComplete()
    {
        const auto rows = stringTable();
        // The exact number of rows is fixed, so a row lost by accident is noticed. Whoever adds or
        // removes a row has to change this number along with the table.
        QCOMPARE(rows.size(), size_t(163));
        QSet<QString> seen;
        static const QRegularExpression detachedAffix(
            QStringLiteral("(^|\\s)(ن?می|ها|های|تر|ترین)(\\s|$)"));
        for (const StringRow &row : rows) {
            const QString key = QString::fromLatin1(row.key);
            // The check has to come before the insert, otherwise every key would be found as its
            // own duplicate.
            QVERIFY2(!seen.contains(key), qPrintable(key));
            seen.insert(key);
            // The first text sets the number of placeholders for the whole row, because callers
            // pass the same list of values whatever the language. Values are filled in from left
            // to right, so a translation must also name them in the same order; "%s configs, %s
            // subscriptions" cannot be turned round.
            const int placeholders = QString::fromUtf8(row.texts[0]).count(QStringLiteral("%s"));
            for (size_t i = 0; i < kLanguages.size(); ++i) {
                const QString text = QString::fromUtf8(row.texts[i]);
                // Built for the failure message, for example "cancel/de: Abbrechen". The text is
                // included because a stray space or a broken character is hard to find from the
                // key alone.
                const QByteArray where = key.toUtf8() + '/' + kLanguages[i] + ": " + text.toUtf8();
                QVERIFY2(!text.isEmpty(), where.constData());
                QVERIFY2(text == text.trimmed(), where.constData());
                QVERIFY2(!text.contains(QStringLiteral("  ")), where.constData());
                QVERIFY2(text.count(QStringLiteral("%s")) == placeholders, where.constData());
                // Together with the check above this forbids any percent sign that is not part of
                // "%s". A text such as "100% %s" has one placeholder but two percent signs and
                // would fail, although fmt itself would leave the lone sign alone.
                QVERIFY2(text.count(u'%') == placeholders, where.constData());
                // Decoding from UTF-8 puts U+FFFD in place of bytes that are not valid, so this
                // finds a text that was damaged or saved in another encoding.
                QVERIFY2(!text.contains(QChar::ReplacementCharacter), where.constData());
                // kLanguages holds C strings, so the comparison must look at the characters; ==
                // would compare addresses. The pattern is tried on Persian only, the language
                // whose affixes it lists.
                if (qstrcmp(kLanguages[i], "fa") == 0)
                    QVERIFY2(!text.contains(detachedAffix), where.constData());
            }
        }
    }

    void pluralCategory_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("category");
        // Turns a locale and its pairs of count and category into one row each, named like "ru
        // 21", so a failing count can be read from the row's name.
        const auto rows = [](const char *locale, std::initializer_list<std::pair<qint64, const char *>> cases) {
            for (const auto &[count, category] : cases)
                QTest::addRow("%s %lld", locale, qlonglong(count)) << QString::fromLatin1(locale) << count << QString::fromLatin1(category);
        };
        // The sign is ignored: -1 counts like 1. The count 21 is "other" in English, unlike in
        // Russian, where the last digit decides.
        rows("en", {{0, "other"}, {1, "one"}, {2, "other"}, {11, "other"}, {21, "other"}, {-1, "one"}});
        rows("de", {{0, "other"}, {1, "one"}, {2, "other"}, {101, "other"}});
        rows("es", {{0, "other"}, {1, "one"}, {2, "other"}, {1000000, "other"}});
        // Persian puts 0 together with 1 in "one", where English puts 0 in "other".
        rows("fa", {{0, "one"}, {1, "one"}, {2, "other"}, {11, "other"}, {21, "other"}});
        rows("fa_IR", {{0, "one"}, {5, "other"}});
        // Russian goes by the last digit, except where the last two are 11 to 14. So 21 and 101
        // are "one" and 22 and 104 are "few", but 111 and 112 are "many". The two limits end in 08
        // and 07 and are "many"; the smallest value is there because its positive counterpart does
        // not fit in qint64, so simply negating it would overflow.
        rows("ru", {{0, "many"}, {1, "one"}, {2, "few"}, {4, "few"}, {5, "many"}, {11, "many"}, {12, "many"},
                    {14, "many"}, {21, "one"}, {22, "few"}, {25, "many"}, {101, "one"}, {104, "few"}, {111, "many"},
                    {112, "many"}, {1000, "many"}, {1001, "one"}, {-21, "one"},
                    {std::numeric_limits<qint64>::min(), "many"}, {std::numeric_limits<qint64>::max(), "many"}});
        rows("zh", {{0, "other"}, {1, "other"}, {2, "other"}});
        rows("zh-Hant-TW", {{1, "other"}});
        // A language the table does not have reads English, and counts like English.
        rows("fr", {{0, "other"}, {1, "one"}});
    }

    void pluralCategory()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, count);
        QFETCH(QString, category);
        const PluralCategory got = zelvo::pluralCategory(locale, count);
        QCOMPARE(pluralCategoryName(got), category);
        // The list of a language's categories must hold every category that a count can reach.
        // pluralFormsFitTheirRows relies on that list to turn down forms that no count would ever
        // select.
        QVERIFY(pluralCategories(locale).contains(got));
    }

    // Counted texts in every language: the form of the count's category, the Part's own text for
    // the counts it was written for, and the digits of the language.
    void counted_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<qint64>>("counts");
        QTest::addColumn<QString>("text");
        // Puts the counts into the row's name, as in "en restoreDone 5,1", because the same locale
        // and key come back with many different counts and the name has to tell them apart.
        const auto row = [](const char *locale, const char *key, QList<qint64> counts, const char *text) {
            QStringList shown;
            for (const qint64 c : counts)
                shown << QString::number(c);
            QTest::addRow("%s %s %s", locale, key, qPrintable(shown.join(u',')))
                << QString::fromLatin1(locale) << QString::fromLatin1(key) << counts << QString::fromUtf8(text);
        };
        row("en", "configCount", {0}, "0 configs");
        row("en", "configCount", {1}, "1 config");
        row("en", "configCount", {2}, "2 configs");
        row("en", "configCount", {21}, "21 configs");
        // All three Russian forms appear: "конфиг" for 1 and 21, "конфига" for 2, 22 and 1002, and
        // "конфигов" for the rest. 11, 12 and 111 guard the exception to the rule of the last
        // digit.
        const std::pair<qint64, const char *> russian[] = {
            {0, "0 конфигов"},  {1, "1 конфиг"},      {2, "2 конфига"},   {5, "5 конфигов"},
            {11, "11 конфигов"}, {12, "12 конфигов"},  {21, "21 конфиг"},  {22, "22 конфига"},
            {25, "25 конфигов"}, {111, "111 конфигов"}, {1000, "1000 конфигов"}, {1002, "1002 конфига"},
        };
        for (const auto &[count, text] : russian)
            row("ru", "configCount", {count}, text);
        row("fa", "configCount", {0}, "۰ کانفیگ");
        row("fa", "configCount", {1}, "۱ کانفیگ");
        row("fa", "configCount", {25}, "۲۵ کانفیگ");
        row("zh", "configCount", {1}, "1 个配置");
        row("zh", "configCount", {7}, "7 个配置");
        row("de", "configCount", {1}, "1 Konfiguration");
        row("de", "configCount", {3}, "3 Konfigurationen");
        row("es", "configCount", {1}, "1 configuración");
        row("es", "configCount", {0}, "0 configuraciones");

        row("en", "daysLeft", {0}, "0 days");
        row("en", "daysLeft", {1}, "1 day");
        row("en", "daysLeft", {30}, "30 days");
        // The Russian text uses an abbreviation that reads the same after every number, so 1 and 3
        // give the same word although their categories differ.
        row("ru", "daysLeft", {1}, "1 дн.");
        row("ru", "daysLeft", {3}, "3 дн.");
        row("de", "daysLeft", {1}, "1 Tag");
        row("es", "daysLeft", {1}, "1 día");
        row("es", "daysLeft", {2}, "2 días");
        row("fa", "daysLeft", {1}, "۱ روز");

        row("en", "importedCount", {1}, "Added 1 config");
        // The count 4 shows the row's own text, brackets included, while 1 has a form of its own
        // without them. A language needs extra forms only where the row's text does not fit.
        row("en", "importedCount", {4}, "Added 4 config(s)");
        row("ru", "importedCount", {1}, "Добавлено конфигов: 1");
        row("ru", "importedCount", {3}, "Добавлено конфигов: 3");
        row("de", "importedCount", {1}, "1 Konfiguration hinzugefügt");
        row("de", "importedCount", {2}, "2 Konfiguration(en) hinzugefügt");
        row("es", "importedCount", {1}, "Se añadió 1 configuración");
        row("es", "importedCount", {2}, "Se añadieron 2 configuración(es)");
        row("zh", "importedCount", {1}, "已添加 1 个配置");

        // With two numbers the form is chosen by both categories together. In English {1, 1} is
        // one and one, {1, 0} is one and other, {5, 1} is other and one; {5, 2} is other and other
        // and gives the row's own text.
        row("en", "restoreDone", {1, 1}, "Restored 1 config, 1 subscription");
        row("en", "restoreDone", {1, 0}, "Restored 1 config, 0 subscriptions");
        row("en", "restoreDone", {5, 1}, "Restored 5 configs, 1 subscription");
        row("en", "restoreDone", {5, 2}, "Restored 5 configs, 2 subscriptions");
        row("de", "restoreDone", {1, 3}, "1 Konfiguration, 3 Abos wiederhergestellt");
        row("es", "restoreDone", {2, 1}, "Se restauraron 2 configuraciones, 1 suscripción");
        row("ru", "restoreDone", {1, 2}, "Восстановлено конфигов: 1, подписок: 2");
        row("fa", "restoreDone", {3, 2}, "۳ کانفیگ و ۲ سابسکریپشن بازیابی شد");

        row("en", "restoreSkipped", {1}, "1 skipped");
        row("es", "restoreSkipped", {1}, "1 omitido");
        row("es", "restoreSkipped", {4}, "4 omitidos");

        // Not a counted text: the row's own text, filled in.
        row("en", "pingFailedCause", {1}, "Ping failed · 1");
        // An unknown key comes back as itself, and since it holds no placeholder the count is left
        // out.
        row("en", "noSuchKey", {1}, "noSuchKey");
    }

    void counted()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QList<qint64>, counts);
        QFETCH(QString, text);
        QCOMPARE(zelvo::counted(Strings(locale), key, counts), text);
    }

    // Every plural form belongs to a row, a language of the table and categories that counts in
    // that language reach, one per placeholder of the row, and differs from the row's own text
    // (which serves every form the table leaves out).
    void pluralFormsFitTheirRows()
    {
        QSet<QString> seen;
        for (const PluralVariant &v : pluralVariants()) {
            const QString key = QString::fromLatin1(v.key);
            const QString language = QString::fromLatin1(v.language);
            const QString text = QString::fromUtf8(v.text);
            // Names the form, for example "restoreDone/en/one,other". It serves as the failure
            // message and also as the identity by which the set finds duplicates, so two forms may
            // share a key and a language as long as their categories differ.
            const QByteArray where = QByteArray(v.key) + '/' + v.language + '/' + v.categories;
            QVERIFY2(Strings::keys().contains(key), where.constData());
            // The language must be spelt exactly as in kLanguages; a form filed under "fa_IR"
            // would fail here.
            QVERIFY2(std::any_of(kLanguages.begin(), kLanguages.end(), [&](const char *l) { return language == QLatin1String(l); }),
                     where.constData());
            QVERIFY2(!seen.contains(QString::fromLatin1(where)), where.constData());
            seen.insert(QString::fromLatin1(where));
            const QString own = Strings(language).t(key);
            // The categories are listed with commas in the order of the placeholders, so
            // "one,other" belongs to a row with two "%s". A row with one placeholder takes a
            // single name.
            const QStringList categories = QString::fromLatin1(v.categories).split(u',');
            QVERIFY2(categories.size() == own.count(QStringLiteral("%s")), where.constData());
            QVERIFY2(text.count(QStringLiteral("%s")) == categories.size() && text.count(u'%') == categories.size(), where.constData());
            for (const QString &name : categories) {
                const std::optional<PluralCategory> category = pluralCategoryFromName(name);
                // The first half is needed before the second: an unknown name yields an empty
                // optional, which must not be dereferenced. A known category can still fail, as
                // "few" would for English, where no count reaches it.
                QVERIFY2(category && pluralCategories(language).contains(*category), where.constData());
            }
            QVERIFY2(text != own && text == text.trimmed(), where.constData());
        }
    }

    // The number of values need not match the number of placeholders. Placeholders left over stay
    // visible as "%s", and values left over are dropped.
    void fmt_data()
    {
        QTest::addColumn<QString>("templateText");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("result");
        QTest::newRow("one for one") << "%s configs" << QStringList{"12"} << "12 configs";
        QTest::newRow("in order") << "Restored %s configs, %s subscriptions" << QStringList{"3", "2"}
                                  << "Restored 3 configs, 2 subscriptions";
        QTest::newRow("too few values: the rest stays") << "%s and %s" << QStringList{"a"} << "a and %s";
        QTest::newRow("no values") << "%s of %s" << QStringList{} << "%s of %s";
        QTest::newRow("too many values: the rest is ignored") << "%s days" << QStringList{"5", "6", "7"} << "5 days";
        QTest::newRow("no placeholder") << "Save" << QStringList{"x"} << "Save";
        // The filled-in text must not be searched for placeholders again. Replacing the first "%s"
        // over and over would put "b" into the value just inserted and give "b / %s" instead of
        // "%s / b".
        QTest::newRow("value text is not scanned again") << "%s / %s" << QStringList{"%s", "b"} << "%s / b";
        QTest::newRow("adjacent placeholders") << "%s%s" << QStringList{"a", "b"} << "ab";
        QTest::newRow("a lone percent stays") << "100% %s" << QStringList{"ok"} << "100% ok";
        QTest::newRow("empty value") << "[%s]" << QStringList{""} << "[]";
        QTest::newRow("empty template") << "" << QStringList{"a"} << "";
        QTest::newRow("Persian order") << "%s کانفیگ و %s سابسکریپشن بازیابی شد" << QStringList{"۳", "۲"}
                                       << "۳ کانفیگ و ۲ سابسکریپشن بازیابی شد";
    }

    void fmt()
    {
        QFETCH(QString, templateText);
        QFETCH(QStringList, values);
        QFETCH(QString, result);
        QCOMPARE(zelvo::fmt(templateText, values), result);
    }

    // Digits follow the locale passed in, whatever the process-wide flag says at the time.
    void fa_data()
    {
        // The flag column is set against the locale in several rows, so a function that read the
        // flag instead of its argument would fail in them.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("en") << "en" << false << "1234567890" << "1234567890";
        QTest::newRow("fa: all ten digits") << "fa" << false << "0123456789" << "۰۱۲۳۴۵۶۷۸۹";
        QTest::newRow("fa_IR") << "fa_IR" << false << "42" << "۴۲";
        // Digits are changed wherever they stand, also inside "v2", while letters, spaces and a
        // digit that is already Persian stay as they are.
        QTest::newRow("fa: other characters kept") << "fa" << false << "v2 ping 120 ms · ۵" << "v۲ ping ۱۲۰ ms · ۵";
        // This digit is U+0663 from the Arabic-Indic block, which differs from the Persian U+06F3
        // though the two look alike. Only 0 to 9 are converted.
        QTest::newRow("fa: Arabic-Indic digits are not touched") << "fa" << false << "٣" << "٣";
        QTest::newRow("fa: empty") << "fa" << false << "" << "";
        QTest::newRow("en while the flag is still set") << "en" << true << "42" << "42";
        QTest::newRow("fa before the flag is set") << "fa" << false << "7 days" << "۷ days";
        QTest::newRow("no locale") << "" << true << "42" << "42";
    }

    void fa()
    {
        QFETCH(QString, locale);
        QFETCH(bool, flag);
        QFETCH(QString, text);
        QFETCH(QString, result);
        applyPersianFlag(flag ? QStringLiteral("fa") : QStringLiteral("en"));
        QCOMPARE(zelvo::fa(text, locale), result);
    }

    void withBaseDirection_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        const QString rlm(QChar(0x200F));
        // Without the mark, the first strong character, here the Latin J, would make the whole
        // line left to right. U+200F in front is strong and right to left, so it sets the
        // direction while showing nothing.
        QTest::newRow("fa: opens with a Latin word") << "fa" << "JSON نامعتبر" << rlm + "JSON نامعتبر";
        QTest::newRow("fa_IR") << "fa_IR" << "gVisor" << rlm + "gVisor";
        // Applying the function a second time must not add a second mark. The empty text below
        // stays empty, so that callers can still test it for emptiness.
        QTest::newRow("fa: already marked") << "fa" << rlm + "x" << rlm + "x";
        QTest::newRow("fa: empty") << "fa" << "" << "";
        QTest::newRow("en: unchanged") << "en" << "JSON" << "JSON";
        // The locale decides and not the script: Persian words shown under "de" get no mark.
        QTest::newRow("de: unchanged, even in Persian script") << "de" << "متن" << "متن";
    }

    void withBaseDirection()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(zelvo::withBaseDirection(text, locale), result);
    }

    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("result");
        // The units are powers of 1024, although the texts call them KB, MB, GB and TB.
        constexpr qint64 KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024, TiB = GiB * 1024, PiB = TiB * 1024;
        QTest::newRow("0") << qint64(0) << "en" << "0 B";
        QTest::newRow("-5") << qint64(-5) << "en" << "0 B";
        // Negative counts become zero. The smallest value is tested separately because a version
        // that negated it first would overflow.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "en" << "0 B";
        QTest::newRow("1") << qint64(1) << "en" << "1 B";
        QTest::newRow("1023: whole bytes") << qint64(1023) << "en" << "1023 B";
        QTest::newRow("1024") << KiB << "en" << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "en" << "1.5 KB";
        // 1075 / 1024 is about 1.0498, which rounds down to 1.0.
        QTest::newRow("rounded to one decimal") << qint64(1075) << "en" << "1.0 KB";
        // The unit is chosen from the byte count before rounding. 1048575 is below 1 MiB, so it
        // stays in KB, and 1023.999 then rounds up to 1024.0.
        QTest::newRow("just below 1 MiB stays in KB") << MiB - 1 << "en" << "1024.0 KB";
        QTest::newRow("1.5 MiB") << MiB + MiB / 2 << "en" << "1.5 MB";
        QTest::newRow("1 GiB") << GiB << "en" << "1.0 GB";
        QTest::newRow("1 TiB") << TiB << "en" << "1.0 TB";
        // TB is the largest unit, so larger counts grow in number: 2 PiB is 2048 TiB. The largest
        // qint64 in the next row is 2^63 - 1, and divided by 2^40 it rounds to 2^23, which is
        // 8388608.
        QTest::newRow("2 PiB stays in TB") << 2 * PiB << "en" << "2048.0 TB";
        QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << "en" << "8388608.0 TB";
        QTest::newRow("fa") << qint64(2048) << "fa" << "۲.۰ KB";
        QTest::newRow("fa, zero") << qint64(0) << "fa" << "۰ B";
        QTest::newRow("no locale: Latin") << qint64(2048) << "" << "2.0 KB";
    }

    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, locale);
        QFETCH(QString, result);
        QCOMPARE(zelvo::formatBytes(bytes, locale), result);
    }

    void formatSpeed_data()
    {
        QTest::addColumn<qint64>("bps");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("result");
        QTest::newRow("0") << qint64(0) << false << "0 B/s";
        QTest::newRow("512") << qint64(512) << false << "512 B/s";
        QTest::newRow("1.2 MB") << qint64(1258291) << false << "1.2 MB/s";
        // formatSpeed takes no locale and must not look at the flag either, so the digits stay
        // Latin while the application shows Persian. 1258291 / 1048576 is just under 1.2 and
        // rounds to it.
        QTest::newRow("Latin digits while Persian is shown") << qint64(1258291) << true << "1.2 MB/s";
    }

    void formatSpeed()
    {
        QFETCH(qint64, bps);
        QFETCH(bool, flag);
        QFETCH(QString, result);
        applyPersianFlag(flag ? QStringLiteral("fa") : QStringLiteral("en"));
        QCOMPARE(zelvo::formatSpeed(bps), result);
    }

    // Raw error texts are sorted into causes by the words they contain, without regard to case,
    // and the first cause that matches wins. Many raw texts contain words of two causes, so the
    // order of the checks is part of the behaviour; the rows with "before" or "first" in their
    // names pin it down.
    void resolvePingError_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("message");
        const QString timeout = QStringLiteral("Ping failed · timed out");
        const QString dns = QStringLiteral("Ping failed · DNS lookup failed");
        const QString refused = QStringLiteral("Ping failed · connection refused");
        const QString tls = QStringLiteral("Ping failed · TLS handshake failed");
        const QString closed = QStringLiteral("Ping failed · connection closed");
        const QString network = QStringLiteral("Ping failed · network unreachable");
        const QString unreachable = QStringLiteral("Ping failed · server unreachable");
        QTest::newRow("i/o timeout") << "en" << "read tcp 1.2.3.4:443: i/o timeout" << timeout;
        QTest::newRow("deadline") << "en" << "context deadline exceeded" << timeout;
        QTest::newRow("timed out, upper case") << "en" << "Connection TIMED OUT" << timeout;
        QTest::newRow("timed-out") << "en" << "request timed-out" << timeout;
        // The words "TLS" and "handshake" would also fit the TLS cause. Timeout has to be tried
        // first, because the handshake did not fail but got no answer in time.
        QTest::newRow("handshake and timeout: timeout first") << "en" << "TLS handshake timeout" << timeout;
        QTest::newRow("no such host") << "en" << "dial tcp: lookup example.invalid: no such host" << dns;
        QTest::newRow("host lookup") << "en" << "Failed host lookup: 'x.example'" << dns;
        QTest::newRow("name resolution") << "en" << "Temporary failure in name resolution" << dns;
        QTest::newRow("name or service not known") << "en" << "Name or service not known" << dns;
        QTest::newRow("server misbehaving") << "en" << "lookup x on 127.0.0.53:53: server misbehaving" << dns;
        // Contains both "DNS" and "refused". Here the name server turned down the query, so the
        // cause is the lookup and not a refused connection to the server.
        QTest::newRow("dns, before refused") << "en" << "DNS query refused" << dns;
        QTest::newRow("refused") << "en" << "connect: connection refused" << refused;
        QTest::newRow("refused, before closed") << "en" << "refused and closed" << refused;
        QTest::newRow("tls") << "en" << "tls: bad record MAC" << tls;
        QTest::newRow("handshake") << "en" << "websocket handshake failed: 403" << tls;
        QTest::newRow("certificate") << "en" << "x509: certificate signed by unknown authority" << tls;
        // EOF alone means a closed connection, as the next row shows, but with "tls" in the text
        // the TLS cause must win. Checking for closed connections first would break this row.
        QTest::newRow("tls, before eof") << "en" << "remote error: tls: EOF" << tls;
        QTest::newRow("EOF") << "en" << "unexpected EOF" << closed;
        QTest::newRow("reset") << "en" << "read: connection reset by peer" << closed;
        QTest::newRow("closed") << "en" << "use of closed network connection" << closed;
        QTest::newRow("broken pipe") << "en" << "write: broken pipe" << closed;
        QTest::newRow("network is unreachable") << "en" << "connect: network is unreachable" << network;
        QTest::newRow("no route") << "en" << "connect: no route to host" << network;
        QTest::newRow("anything else") << "en" << "HTTP 502" << unreachable;
        QTest::newRow("empty") << "en" << "" << unreachable;
        // The raw text is matched in English whatever the locale; only the message that comes out
        // is translated, both the frame and the cause in it.
        QTest::newRow("Persian") << "fa" << "i/o timeout" << "پینگ ناموفق · مهلت پاسخ تمام شد";
        QTest::newRow("Russian") << "ru" << "connection refused" << "Пинг не удался · соединение отклонено";
        QTest::newRow("Chinese") << "zh" << "no such host" << "Ping 失败 · DNS 查询失败";
        QTest::newRow("German") << "de" << "reset" << "Ping fehlgeschlagen · Verbindung geschlossen";
        QTest::newRow("Spanish") << "es" << "???" << "Ping fallido · servidor inaccesible";
    }

    void resolvePingError()
    {
        QFETCH(QString, locale);
        QFETCH(QString, raw);
        QFETCH(QString, message);
        QCOMPARE(zelvo::resolvePingError(Strings(locale), raw), message);
    }

    void resolveVpnError_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // A null QString and an empty one must give the same general message, so the caller need
        // not tell "no error text" from "empty error text".
        QTest::newRow("absent") << "en" << QString() << "Error";
        QTest::newRow("empty") << "en" << "" << "Error";
        QTest::newRow("absent, Persian") << "fa" << QString() << "خطا";
        QTest::newRow("errSingboxNotFound") << "en" << "errSingboxNotFound" << "sing-box executable not found";
        QTest::newRow("errCoreLaunchFailed") << "en" << "errCoreLaunchFailed" << "Failed to launch the core";
        QTest::newRow("errNeedsAdmin") << "en" << "errNeedsAdmin" << "Connecting requires administrator access";
        QTest::newRow("errAuthCancelled") << "en" << "errAuthCancelled" << "Password prompt was cancelled";
        QTest::newRow("errCouldNotConnect") << "en" << "errCouldNotConnect" << "Could not connect";
        QTest::newRow("errTunnelInUse") << "en" << "errTunnelInUse" << "Another user is using the tunnel";
        QTest::newRow("invalidConfig") << "en" << "invalidConfig" << "Invalid config";
        QTest::newRow("connectFailed") << "en" << "connectFailed" << "Connection failed";
        QTest::newRow("xhttpUnsupported") << "en" << "xhttpUnsupported"
                                          << "This config uses XHTTP transport, which the built-in core can’t connect "
                                             "to. Use a WS / gRPC / Reality / TCP config instead.";
        QTest::newRow("a key in German") << "de" << "errNeedsAdmin" << "Zum Verbinden sind Administratorrechte erforderlich";
        // "cancel" is a key of the table, yet it comes back unchanged and not as "انصراف". Only
        // keys that stand for errors are translated, so a raw message that happens to equal some
        // other key is not replaced.
        QTest::newRow("other table keys are raw text") << "fa" << "cancel" << "cancel";
        QTest::newRow("keys are exact") << "en" << "errneedsadmin" << "errneedsadmin";
        const QString raw = QStringLiteral("FATAL[0000] start service: initialize inbound/tun[tun-in]: access denied");
        // A message that is not a known error key is passed on word for word in every language, so
        // the detail from the core reaches the user.
        for (const char *locale : kLanguages)
            QTest::addRow("raw message, %s", locale) << QString::fromLatin1(locale) << raw << raw;
    }

    void resolveVpnError()
    {
        QFETCH(QString, locale);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QCOMPARE(zelvo::resolveVpnError(Strings(locale), value), message);
    }

    // The missing engine's detail line names every place in order, keeps each path left to right
    // in Persian, and cuts a long PATH short instead of growing without bound.
    void singboxNotFoundDetail()
    {
        const QString lri(QChar(0x2066)), pdi(QChar(0x2069));
        const QStringList places{QStringLiteral("/opt/zelvonet/sing-box"), QStringLiteral("/usr/bin/sing-box")};
        QCOMPARE(zelvo::singboxNotFoundDetail(Strings(QStringLiteral("en")), places),
                 QStringLiteral("Looked at: ") + lri + places[0] + pdi + QStringLiteral(", ") + lri + places[1] + pdi +
                     QStringLiteral(". Install sing-box, then put it beside Zelvonet or in a folder on PATH, or set "
                                    "ZELVO_SINGBOX to its full path."));
        // Only the beginning is compared: the Persian introduction followed by the first path
        // inside its isolate. The isolate keeps the slashes of the path in place within the
        // right-to-left sentence.
        const QString fa = zelvo::singboxNotFoundDetail(Strings(QStringLiteral("fa")), places);
        QVERIFY2(fa.startsWith(QStringLiteral("جست‌وجو شد در: ") + lri + places[0] + pdi), qPrintable(fa));

        QStringList many;
        for (int i = 0; i < 40; ++i)
            many << QStringLiteral("/p%1/sing-box").arg(i);
        const QString cut = zelvo::singboxNotFoundDetail(Strings(QStringLiteral("en")), many);
        // With 40 places the list stops after twelve, p0 to p11, and an ellipsis takes the place
        // of the rest. The sentence about installing must still follow, which the full stop and
        // space after the ellipsis check.
        QVERIFY(cut.contains(lri + QStringLiteral("/p11/sing-box") + pdi + QStringLiteral(", ") + QChar(0x2026) + QStringLiteral(". ")));
        QVERIFY(!cut.contains(QStringLiteral("/p12/")));
    }

    // A value shown as a text of its own keeps the isolate exactly when a character in it could
    // change its order; characters beyond the first plane count too.
    void ltrAloneIsolatesOnlyWhatCanTurn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isolated");
        QTest::newRow("empty") << QString() << false;
        // Digits, dots, stars, brackets and Latin letters keep their order when the text stands
        // alone, so these rows must come back without added characters.
        QTest::newRow("number") << QStringLiteral("1400") << false;
        QTest::newRow("masked host") << QStringLiteral("10.***.***.2") << false;
        QTest::newRow("Latin with brackets") << QStringLiteral("Auto (8.8.8.8, 1.1.1.1)") << false;
        QTest::newRow("left-to-right mark") << QStringLiteral("\u200Ev1.2") << false;
        QTest::newRow("Persian word") << QStringLiteral("خودکار") << true;
        QTest::newRow("Hebrew letter") << QStringLiteral("a\u05D0") << true;
        // Arabic-Indic digits are not right-to-left letters, but they have a direction class of
        // their own that affects the order around them, so they count as well.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0661\u0662") << true;
        QTest::newRow("right-to-left mark") << QStringLiteral("\u200Fx") << true;
        QTest::newRow("isolate inside") << QStringLiteral("x\u2067y\u2069") << true;
        QTest::newRow("override") << QStringLiteral("\u202Ex") << true;
        QTest::newRow("paragraph break") << QStringLiteral("a\u2029b") << true;
        // U+1E900 lies beyond the first plane and takes two UTF-16 units, 0xD83A and 0xDD00.
        // Looking at single units would miss that it is a right-to-left letter. The next row holds
        // the first unit alone, which is no letter and must not cause an isolate.
        QTest::newRow("Adlam letter") << QStringLiteral("x") + QString::fromUcs4(U"\U0001E900") << true;
        QTest::newRow("lone high surrogate") << QStringLiteral("x") + QChar(0xD83A) << false;
    }

    void ltrAloneIsolatesOnlyWhatCanTurn()
    {
        QFETCH(QString, text);
        QFETCH(bool, isolated);
        // The expected value is built with ltrIsolate, so this test is about the decision only.
        // The marks themselves are spelt out in singboxNotFoundDetail.
        QCOMPARE(zelvo::ltrAlone(text), isolated ? zelvo::ltrIsolate(text) : text);
    }

    // Each row applies a list of locales one after another, and the last one decides: "fa" then
    // "en" leaves the flag off. A list must not be empty, as the test reads its last element.
    void persianFlagFollowsTheAppliedLocale_data()
    {
        QTest::addColumn<QStringList>("locales");
        QTest::addColumn<bool>("flag");
        QTest::newRow("fa") << QStringList{"fa"} << true;
        QTest::newRow("fa-IR") << QStringList{"fa-IR"} << true;
        QTest::newRow("en") << QStringList{"en"} << false;
        QTest::newRow("fa then en") << QStringList{"fa", "en"} << false;
        QTest::newRow("de then fa") << QStringList{"de", "fa"} << true;
    }

    void persianFlagFollowsTheAppliedLocale()
    {
        QFETCH(QStringList, locales);
        QFETCH(bool, flag);
        for (const QString &locale : locales)
            applyPersianFlag(locale);
        QCOMPARE(persianFlag(), flag);
        // isPersianLocale answers from the name alone and persianFlag from what was applied. After
        // applying a locale the two must agree.
        QCOMPARE(isPersianLocale(locales.last()), flag);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The include
// after it brings in the moc output, which a class with Q_OBJECT needs when it is defined in a
// .cpp file, and it must come after the class.
QTEST_GUILESS_MAIN(TestL10n)
#include "tst_L10n.moc"
