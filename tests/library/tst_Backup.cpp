/*
 * Checks that a library written out as backup text can be restored, and which documents a restore
 * accepts. fill() puts known configs, a subscription and settings into a LibraryFixture,
 * backupOf() wraps that fixture's stores in a Backup, and the text from build() or
 * exportToClipboard() goes back in through importFromText(). The text is restored over its own
 * source, into a second library and after an edit, and each time the counts of added entries are
 * compared. Hand-written documents then pin how malformed, repeated and unsuitable entries are
 * counted.
 */
#include "LibraryFixture.h"
#include "library/Backup.h"

#include <QtTest>

using namespace zelvo;
using namespace zelvo::test;

namespace {

// Keeps the last text set, so the export can be read back without a system clipboard, which a test
// without a GUI doesn't have.
struct MemoryClipboard final : Clipboard {
    QString text;
    void setText(const QString &t) override { text = t; }
};

// The Backup works on raw pointers into f, so f must outlive it. Used as a temporary inside
// await(...), it lives until the whole expression ends, which covers the restore.
Backup backupOf(LibraryFixture &f) { return Backup(f.imported.get(), f.subscriptions.get(), f.settings.get()); }

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

    // A library holding two imported configs, one subscription and changed settings.
    void fill(LibraryFixture &f)
    {
        await(f.imported->importFromText(vless(QStringLiteral("10.8.0.1"), QStringLiteral("A")) + QStringLiteral("\n")
                                         + vless(QStringLiteral("10.8.0.2"), QStringLiteral("B"))));
        // Written straight into storage, so no request goes to the url. The stores pick the record
        // up at open() below; usedBytes is there so that a restore can be seen to keep more than
        // the address.
        f.writeRecord(StorageKeys::subscriptions, *parseJson(QStringLiteral(
            "{\"items\":[{\"id\":\"s\",\"name\":\"Sub\",\"url\":\"http://127.0.0.1:1/s\",\"configUris\":[\"x\"],\"usedBytes\":1}]}")));
        await(f.settings->setMtu(1400));
        await(f.settings->setAutoPing(false));
        f.open();
    }

private Q_SLOTS:
    // Test mode points the standard paths at separate test locations, which keeps the user's own
    // data out of reach. It has to be set before the first fixture is made.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void exportDocument()
    {
        LibraryFixture f(QStringLiteral("export"));
        fill(f);
        MemoryClipboard clipboard;
        backupOf(f).exportToClipboard(clipboard);
        QVERIFY(!clipboard.text.contains(QStringLiteral("backendOrigin")));
        // Pins the layout as well as the content: two blanks of indentation, and app and version
        // ahead of the lists.
        QVERIFY(clipboard.text.startsWith(QStringLiteral("{\n  \"app\": \"zelvonet\",\n  \"version\": 1,\n  \"imported\": [")));
        const OJson doc = *parseJson(clipboard.text);
        QStringList keys;
        // OJson keeps members in the order of the text, so this compares the order of the sections
        // and not just their presence.
        for (const auto &item : doc.items())
            keys << fromStd(item.key());
        QCOMPARE(keys, (QStringList{QStringLiteral("app"), QStringLiteral("version"), QStringLiteral("imported"),
                                    QStringLiteral("subscriptions"), QStringLiteral("settings")}));
        QCOMPARE(doc["imported"].size(), 2u);
        QCOMPARE(doc["subscriptions"][0]["url"], "http://127.0.0.1:1/s");
        QCOMPARE(doc["settings"]["mtu"], 1400);
    }

    void restoreIntoSameInstallation()
    {
        LibraryFixture f(QStringLiteral("same"));
        fill(f);
        const QString text = backupOf(f).build();
        const QString settingsBefore = dumpJson(f.settings->state().toJson());
        const auto restore = await(backupOf(f).importFromText(text));
        QVERIFY(restore.result);
        // Everything is already there, so nothing is added. Entries that are already present don't
        // count as skipped either: the third member stays empty.
        QCOMPARE(*restore.result, (BackupResult{0, 0, {}}));
        QCOMPARE(dumpJson(f.settings->state().toJson()), settingsBefore);
    }

    void restoreIntoFreshInstallation()
    {
        LibraryFixture source(QStringLiteral("source"));
        fill(source);
        const QString text = backupOf(source).build();
        LibraryFixture f(QStringLiteral("fresh"));
        await(f.imported->importFromText(vless(QStringLiteral("10.8.0.9"), QStringLiteral("Mine"))));
        const QString origin = f.settings->state().backendOrigin;
        // The blank lines and spaces around the text stand for what a copy and paste may pick up;
        // they must not make the document invalid.
        const auto restore = await(backupOf(f).importFromText(QStringLiteral("\n  ") + text + QStringLiteral("  \n")));
        QVERIFY(restore.result);
        QCOMPARE(*restore.result, (BackupResult{2, 1, {}}));
        // Two restored configs plus the one that was here before: a restore merges into the list
        // and doesn't replace it.
        QCOMPARE(f.imported->state().size(), 3);
        QCOMPARE(f.imported->state().last().remark, QStringLiteral("Mine")); // restored ones come first
        QCOMPARE(f.settings->state().mtu, 1400);
        QCOMPARE(f.settings->state().backendOrigin, origin);
        // Opening again reads the stores back from storage, so the checks below fail if the
        // restore changed only the state in memory.
        f.open();
        QCOMPARE(f.imported->state().size(), 3);
        QCOMPARE(f.subscriptions->state().size(), 1);
        QCOMPARE(f.subscriptions->state().first().usedBytes, std::optional<qint64>(1));
    }

    void documents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "imported subs skipped" or "invalid"
        // Well-formed but extremely deep, so a parser that recurses once per level could run out
        // of stack. It must come back as invalid, both on its own and inside a known member.
        const QString deep = QString(100000, u'[') + QString(100000, u']');
        QTest::newRow("not JSON") << QStringLiteral("hello") << QStringLiteral("invalid");
        QTest::newRow("an array") << QStringLiteral("[1]") << QStringLiteral("invalid");
        QTest::newRow("some other object") << QStringLiteral("{\"a\":1}") << QStringLiteral("invalid");
        QTest::newRow("other app, members null") << QStringLiteral("{\"app\":\"x\",\"imported\":null,\"settings\":null}") << QStringLiteral("invalid");
        QTest::newRow("100,000 nested arrays") << deep << QStringLiteral("invalid");
        QTest::newRow("imported nested 100,000 deep")
            << QStringLiteral("{\"app\":\"zelvonet\",\"imported\":%1}").arg(deep) << QStringLiteral("invalid");
        QTest::newRow("only the app") << QStringLiteral("{\"app\":\"zelvonet\"}") << QStringLiteral("0 0 0");
        // The app member may be missing as long as a known section is there, whereas the row with
        // another app and only null sections is refused.
        QTest::newRow("no app, settings") << QStringLiteral("{\"settings\":{\"mtu\":1300}}") << QStringLiteral("0 0 0");
        // One config is added. The repeat, the empty uri and the bare number are passed over
        // without being counted as skipped, unlike the values in the next row.
        QTest::newRow("same config twice")
            << QStringLiteral("{\"app\":\"zelvonet\",\"imported\":[{\"uri\":\"vless://a@10.8.1.1:1\"},{\"uri\":\"vless://a@10.8.1.1:1\"},{\"uri\":\"\"},3]}")
            << QStringLiteral("1 0 0");
        QTest::newRow("config texts that are not strings")
            << QStringLiteral("{\"imported\":[{\"uri\":{\"a\":1}},{\"uri\":5},{\"uri\":[\"vless://a@10.8.1.1:1\"]},{\"uri\":\"vless://c@10.8.1.3:1\"}]}")
            << QStringLiteral("1 0 3");
        // The scheme is compared without regard to case: HTTPS is added, while file and javascript
        // make the two skipped ones.
        QTest::newRow("subscription addresses other than http and https")
            << QStringLiteral("{\"subscriptions\":[{\"url\":\"file:///etc/passwd\"},{\"url\":\"javascript:alert(1)\"},{\"url\":\"HTTPS://127.0.0.1:1/s\"}]}")
            << QStringLiteral("0 1 2");
        QTest::newRow("members of other types") << QStringLiteral("{\"imported\":{},\"subscriptions\":\"x\"}") << QStringLiteral("0 0 0");
        QTest::newRow("settings unreadable")
            << QStringLiteral("{\"imported\":[{\"uri\":\"vless://b@10.8.1.2:1\"}],\"settings\":{\"mtu\":\"big\"}}") << QStringLiteral("settings unreadable");
    }
    void documents()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        LibraryFixture f(QStringLiteral("docs"));
        const QString settingsBefore = dumpJson(f.settings->state().toJson());
        const auto restore = await(backupOf(f).importFromText(text));
        QString actual;
        // The outcome is folded into one string, such as "1 0 3" for one config, no subscription
        // and three skipped. The failure is read only when there is no result.
        if (restore.result)
            actual = QStringLiteral("%1 %2 %3").arg(restore.result->importedAdded).arg(restore.result->subscriptionsAdded).arg(restore.result->skipped.size());
        else
            actual = restore.failure == Backup::Failure::notBackup ? QStringLiteral("invalid") : QStringLiteral("settings unreadable");
        QCOMPARE(actual, expected);
        // Either failure must leave the settings exactly as they were, compared as dumped JSON so
        // that a change to any exported member shows.
        if (expected == QLatin1String("invalid") || expected == QLatin1String("settings unreadable"))
            QCOMPARE(dumpJson(f.settings->state().toJson()), settingsBefore);
        if (expected == QLatin1String("invalid")) {
            QVERIFY(f.imported->state().isEmpty());
            QVERIFY(f.subscriptions->state().isEmpty());
        }
    }

    // Export, edit a config, restore: the old text comes back as a config of its own, under
    // another id, so that removing one leaves the other.
    void restoredConfigWithATakenIdGetsANewOne()
    {
        LibraryFixture f(QStringLiteral("ids"));
        fill(f);
        const QString text = backupOf(f).build();
        // A copy, not a reference: the old uri and the id are needed after updateUri() and
        // remove() have changed the list.
        const CustomConfig edited = f.imported->state().first();
        await(f.imported->updateUri(edited.id, vless(QStringLiteral("10.8.0.77"), QStringLiteral("Edited"))));
        const auto restore = await(backupOf(f).importFromText(text));
        QVERIFY(restore.result);
        // Only the first config's old text is missing from the library by now; the second still
        // matches its entry and isn't added again.
        QCOMPARE(restore.result->importedAdded, 1);
        QSet<QString> ids;
        for (const CustomConfig &c : f.imported->state())
            ids.insert(c.id);
        QCOMPARE(ids.size(), 3);
        await(f.imported->remove(edited.id));
        QCOMPARE(f.imported->state().size(), 2);
        QCOMPARE(f.imported->state().first().uri, edited.uri); // the restored one stays
    }

    void restoredOriginIsIgnored()
    {
        LibraryFixture f(QStringLiteral("origin"));
        const QString origin = f.settings->state().backendOrigin;
        const auto restore = await(backupOf(f).importFromText(
            QStringLiteral("{\"app\":\"zelvonet\",\"settings\":{\"backendOrigin\":\"http://127.0.0.1:9\",\"mtu\":1280}}")));
        QVERIFY(restore.result);
        QCOMPARE(f.settings->state().backendOrigin, origin);
        // The mtu from the same section does arrive, which shows that the section was applied and
        // the origin alone was left out.
        QCOMPARE(f.settings->state().mtu, 1280);
        QVERIFY(!backupOf(f).build().contains(QStringLiteral("backendOrigin")));
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_Backup.moc"
