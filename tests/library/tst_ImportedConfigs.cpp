/*
 * Exercises the imported-config list by feeding text to the controller of a LibraryFixture,
 * awaiting the result and comparing state() with what is expected. Several tests then call
 * f.open() and compare again, so that the stored record is checked as well as the live list. Where
 * a slot has a twin ending in _data, Qt runs it once for each row of that table. Reading a stored
 * item and the date, text and id helpers are tested directly, without a fixture.
 */
#include "LibraryFixture.h"

#include <QtTest>

using namespace zelvo;
using namespace zelvo::test;

class TestImportedConfigs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt calls this slot before the other tests, so paths from QStandardPaths already point at
    // test locations when the first fixture is built, away from the user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void importSkipsDuplicates_data()
    {
        // The existing links are imported one at a time before the text; count is what the text
        // alone adds, and total is the list size afterwards.
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("total");
        const QString a = vless(QStringLiteral("10.0.0.1"), QStringLiteral("A"));
        const QString b = vless(QStringLiteral("10.0.0.2"), QStringLiteral("B"));
        const QString c = vless(QStringLiteral("10.0.0.3"), QStringLiteral("C"));
        // The list starts empty here, so the repeat has to be found within the text itself, not
        // among stored entries.
        QTest::newRow("same link twice in one text") << QStringList{} << a + QStringLiteral("\n") + a << 1 << 1;
        // One link is stored and two are new, so 2 are added and 1 + 2 gives 3.
        QTest::newRow("three links, one known") << QStringList{a} << a + QStringLiteral("\n") + b + QStringLiteral("\n") + c << 2 << 3;
        // The links come in the opposite order to the stored ones, so a match cannot depend on
        // position.
        QTest::newRow("everything known") << QStringList{a, b} << b + QStringLiteral("\n") + a << 0 << 2;
        QTest::newRow("not a config") << QStringList{a} << QStringLiteral("hello world") << 0 << 1;
    }
    void importSkipsDuplicates()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(int, total);
        LibraryFixture f(QStringLiteral("dups"));
        // Each seed must count as one new entry; a failed QCOMPARE leaves the slot, so a row never
        // goes on with a wrong starting list.
        for (const QString &e : existing)
            QCOMPARE(await(f.imported->importFromText(e)), 1);
        const ImportOutcome outcome = await(f.imported->importDetailed(text));
        QCOMPARE(outcome.count, count);
        // No row asks for a name, not even those that import nothing.
        QVERIFY(!outcome.unnamedId);
        QCOMPARE(outcome.suggestedName, QString());
        QCOMPARE(f.imported->state().size(), total);

        // What is shown is what is stored.
        f.open();
        QCOMPARE(f.imported->state().size(), total);
    }

    void namingPrompt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<QString>("suggested");
        // The text holds no name, so the suggestion comes from the Endpoint with its port removed:
        // wg.example:51820 gives wg.example.
        const QString ini = QStringLiteral("[Interface]\nPrivateKey = k\nAddress = 10.0.0.2/32\n[Peer]\nPublicKey = p\nEndpoint = wg.example:51820");
        QTest::newRow("ini without a name") << ini << true << QStringLiteral("wg.example");
        QTest::newRow("ini with a name comment") << QStringLiteral("# name=Office\n") + ini << false << QString();
        // A link without a name causes no prompt, unlike the ini text; it gets its host as remark,
        // as linkWithoutNameIsNamedAfterItsHost shows.
        QTest::newRow("link without fragment") << QStringLiteral("vless://11111111-2222-3333-4444-555555555555@h.example:443?security=none") << false << QString();
        QTest::newRow("two configs") << vless(QStringLiteral("10.1.0.1")) + QStringLiteral("\n") + vless(QStringLiteral("10.1.0.2")) << false << QString();
    }
    void namingPrompt()
    {
        QFETCH(QString, text);
        QFETCH(bool, prompt);
        QFETCH(QString, suggested);
        LibraryFixture f(QStringLiteral("naming"));
        const ImportOutcome outcome = await(f.imported->importDetailed(text));
        // Without this check, the rows that expect no prompt would also pass if nothing had been
        // imported.
        QVERIFY(outcome.count > 0);
        QCOMPARE(outcome.unnamedId.has_value(), prompt);
        QCOMPARE(outcome.suggestedName, suggested);
        // The comparison of has_value() with prompt has already passed, so the optional holds an
        // id whenever this branch runs.
        if (prompt)
            QCOMPARE(*outcome.unnamedId, f.imported->state().first().id);
    }

    void linkWithoutNameIsNamedAfterItsHost()
    {
        LibraryFixture f(QStringLiteral("host"));
        await(f.imported->importFromText(QStringLiteral("trojan://secret@host.example:443")));
        QCOMPARE(f.imported->state().size(), 1);
        QCOMPARE(f.imported->state().first().remark, QStringLiteral("host.example"));
    }

    void jsonArrayGivesCompactTexts()
    {
        LibraryFixture f(QStringLiteral("array"));
        const QString text = QStringLiteral(
            "[\n  {\"type\": \"vless\", \"tag\": \"one\", \"server\": \"10.2.0.1\", \"server_port\": 443,\n"
            "   \"uuid\": \"11111111-2222-3333-4444-555555555555\"},\n"
            "  {\"type\": \"trojan\", \"tag\": \"two\", \"server\": \"10.2.0.2\", \"server_port\": 443, \"password\": \"x\"}\n]");
        QCOMPARE(await(f.imported->importFromText(text)), 2);
        const QList<CustomConfig> &list = f.imported->state();
        QCOMPARE(list.size(), 2);
        for (const CustomConfig &c : list) {
            // The source text has line breaks and a space after each colon, and none of its values
            // contains either, so finding one here would mean the original layout was kept.
            QVERIFY2(!c.uri.contains(QLatin1Char('\n')) && !c.uri.contains(QStringLiteral(": ")), qPrintable(c.uri));
            const auto json = parseJson(c.uri);
            QVERIFY(json && json->is_object());
            // Parsing and dumping must give back the same characters, which shows that each stored
            // text is one array element already in the form dumpJson writes.
            QCOMPARE(dumpJson(*json), c.uri);
        }
        // Newest first, in the order of the text.
        QVERIFY(list[0].uri.contains(QStringLiteral("10.2.0.1")));
        QVERIFY(list[1].uri.contains(QStringLiteral("10.2.0.2")));
    }

    void reorder_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("order");
        // Indexes refer to the list A, B, C. A target past the end is clamped, so moving A to 99
        // puts it last and gives BCA.
        QTest::newRow("first to beyond the end") << 0 << 99 << QStringLiteral("BCA");
        QTest::newRow("last to the front") << 2 << 0 << QStringLiteral("CAB");
        // A target below zero is clamped to 0, so B moves to the front.
        QTest::newRow("negative target") << 1 << -5 << QStringLiteral("BAC");
        // Three entries have indexes 0 to 2, so source 3 is out of range and the order must not
        // change.
        QTest::newRow("invalid source") << 3 << 0 << QStringLiteral("ABC");
    }
    void reorder()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, order);
        LibraryFixture f(QStringLiteral("reorder"));
        for (const char *n : {"C", "B", "A"})
            await(f.imported->importFromText(vless(QStringLiteral("10.3.0.%1").arg(n[0] - 'A' + 1), QString::fromLatin1(n))));
        await(f.imported->reorder(from, to));
        QString actual;
        for (const CustomConfig &c : f.imported->state())
            actual += c.remark;
        QCOMPARE(actual, order);
        // The second comparison, after reopening, shows that the new order was stored too.
        f.open();
        actual.clear();
        for (const CustomConfig &c : f.imported->state())
            actual += c.remark;
        QCOMPARE(actual, order);
    }

    void storedItemReading_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("uri");
        // The remark is the percent-decoded fragment, while the uri keeps its encoded text.
        QTest::newRow("no remark, fragment") << QStringLiteral("{\"id\":\"a\",\"uri\":\"vless://x@h:1#My%20Server\"}") << QStringLiteral("My Server") << QStringLiteral("vless://x@h:1#My%20Server");
        QTest::newRow("no remark, no fragment") << QStringLiteral("{\"id\":\"a\",\"uri\":\"vless://x@h:1\"}") << QStringLiteral("config") << QStringLiteral("vless://x@h:1");
        // An empty remark is treated like a missing one, so the fragment S is used.
        QTest::newRow("empty remark") << QStringLiteral("{\"remark\":\"\",\"uri\":\"ss://x@h:1#S\"}") << QStringLiteral("S") << QStringLiteral("ss://x@h:1#S");
        QTest::newRow("number remark as text") << QStringLiteral("{\"remark\":7,\"uri\":\"u\"}") << QStringLiteral("7") << QStringLiteral("u");
        QTest::newRow("no uri") << QStringLiteral("{\"remark\":\"R\"}") << QStringLiteral("R") << QString();
    }
    void storedItemReading()
    {
        QFETCH(QString, item);
        QFETCH(QString, remark);
        QFETCH(QString, uri);
        // The parse result is dereferenced unchecked, so every row must hold valid JSON.
        const CustomConfig c = CustomConfig::fromJson(*parseJson(item));
        QCOMPARE(c.remark, remark);
        QCOMPARE(c.uri, uri);
        // Three rows have no id and no row has addedAt, so fromJson must fill in both.
        QVERIFY(!c.id.isEmpty());
        QVERIFY(c.addedAt.isValid());
    }

    void loadToleratesOddRecords_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("count");
        QTest::newRow("items not a list") << QStringLiteral("{\"items\":{\"a\":1}}") << 0;
        // Of the four members only the last is an object, hence a count of 1.
        QTest::newRow("non-object items skipped") << QStringLiteral("{\"items\":[1,\"x\",null,{\"uri\":\"u\",\"addedAt\":12}]}") << 1;
        // Wrong member types do not cost the item its place: it is still an object, so it is kept.
        QTest::newRow("odd member types") << QStringLiteral("{\"items\":[{\"id\":[1],\"remark\":{},\"uri\":true,\"addedAt\":\"nope\"}]}") << 1;
    }
    void loadToleratesOddRecords()
    {
        QFETCH(QString, record);
        QFETCH(int, count);
        LibraryFixture f(QStringLiteral("odd"));
        // The record has to be written before open(), which loads it into the state.
        f.writeRecord(StorageKeys::importedConfigs, *parseJson(record));
        f.open();
        QCOMPARE(f.imported->state().size(), count);
    }

    void renameUpdateRemove()
    {
        LibraryFixture f(QStringLiteral("edit"));
        await(f.imported->importFromText(vless(QStringLiteral("10.4.0.1"), QStringLiteral("A"))));
        // This is a copy, so the id and date remain available for comparison while the list entry
        // changes.
        const CustomConfig before = f.imported->state().first();
        // The remark keeps its surrounding spaces, whereas updateUri trims the text it is given.
        await(f.imported->rename(before.id, QStringLiteral("  spaced ")));
        await(f.imported->updateUri(before.id, QStringLiteral("  new text \n")));
        QCOMPARE(f.imported->state().first().remark, QStringLiteral("  spaced "));
        QCOMPARE(f.imported->state().first().uri, QStringLiteral("new text"));
        QCOMPARE(f.imported->state().first().addedAt, before.addedAt);
        await(f.imported->remove(before.id));
        QVERIFY(f.imported->state().isEmpty());
    }

    // A change the store refuses is not shown as made: the list and the settings stay what is
    // stored, and the caller learns why. (A store file others may write to is refused, whoever
    // runs the test.)
    void changesThatCannotBeStoredAreNotShown()
    {
        LibraryFixture f(QStringLiteral("refused"));
        f.stores.secure->failAll = true; // the file store serves
        f.open();
        await(f.imported->importFromText(vless(QStringLiteral("10.4.0.1"), QStringLiteral("A"))));
        // This write succeeds and leaves 1400 as the stored value that the refused change to 1280
        // must fall back to.
        await(f.settings->setMtu(1400));
        QCOMPARE(f.imported->state().size(), 1);
        const CustomConfig stored = f.imported->state().first();
        // Group write permission is what makes the store refuse. It is set only after the config
        // and the MTU are stored, since those writes have to succeed.
        QFile::setPermissions(f.stores.fileStorePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup);

        // Created after the setup, the spy counts only signals from the refused changes; zero also
        // rules out a change that was shown briefly and then taken back.
        QSignalSpy changed(f.imported.get(), &ImportedConfigsController::stateChanged);
        const ImportOutcome outcome = await(f.imported->importDetailed(vless(QStringLiteral("10.4.0.2"), QStringLiteral("B"))));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind, StoreError::Kind::Unsafe);
        QCOMPARE(outcome.count, 0);
        // The returned value tests true when the change failed, so these two lines expect failure.
        QVERIFY(await(f.imported->rename(stored.id, QStringLiteral("renamed"))));
        QVERIFY(await(f.imported->remove(stored.id)));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(f.imported->state(), QList<CustomConfig>{stored});

        await(f.settings->setMtu(1280));
        QCOMPARE(f.settings->state().mtu, 1400);
    }

    void datesAndIds()
    {
        const auto iso = asDate(OJson("2024-03-04T05:06:07.123456"));
        QVERIFY(iso);
        // Six fractional digits are cut to milliseconds: .123456 becomes 123.
        QCOMPARE(iso->time(), QTime(5, 6, 7, 123));
        // An integer is read as milliseconds since the epoch, so 86400000 is exactly one day after
        // it; a fractional number, tested below, is no date.
        QCOMPARE(asDate(OJson(qint64(86400000)))->toMSecsSinceEpoch(), qint64(86400000));
        QVERIFY(!asDate(OJson("yesterday")));
        QVERIFY(!asDate(OJson(1.5)));
        QCOMPARE(asStringOrNull(OJson()), std::nullopt);
        QCOMPARE(asString(OJson(12)), QStringLiteral("12"));
        QVERIFY(newId() != newId());
    }
};

// The tests run on a QCoreApplication and need no display. The moc include that follows is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestImportedConfigs)
#include "tst_ImportedConfigs.moc"
