// The data directory is refused when another user owns it (or a directory above it) or other
// users can write to it.

#include "fixtures/TestHelpers.h"
#include "storage/FileStore.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace zelvo;
using namespace zelvo::test;

// Each row is one setup word and the text expected in the refusal. The single test body turns that
// word into a real tree on disk, with real modes and owners, before it asks FileStore.
class TestDataDirectory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void directoryProblem_data()
    {
        // A setup is a keyword, an octal mode or "file:octal mode". The test body matches it as
        // text, and a word it has no branch for is tested as a plain 0700 directory.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("problem"); // part of the reason; "" when the directory may be used
        QTest::newRow("own private directory") << "private" << "";
        QTest::newRow("not made yet") << "missing" << "";
        QTest::newRow("writable by everyone") << "0777" << "other users can write to";
        QTest::newRow("under a directory everyone may write to") << "parent0777" << "other users can write to";
        // In a sticky directory other users can add entries but can't rename or delete ones they
        // don't own, so they can't swap the data directory for another.
        QTest::newRow("under a sticky shared directory, as /tmp") << "parent1777" << "";
        // The sticky bit excuses only a parent. On the data directory itself it would still let
        // others create files inside.
        QTest::newRow("sticky and writable by everyone itself") << "1777" << "other users can write to";
        QTest::newRow("another user's directory") << "foreign" << "belongs to another user";
        QTest::newRow("under another user's directory") << "foreignParent" << "belongs to another user";
        QTest::newRow("a link another user planted") << "foreignLink" << "belongs to another user";
        QTest::newRow("writable by its group") << "0770" << "other users can write to";
        QTest::newRow("store file writable by its group") << "store.json:0660" << "other users can write to";
        // 0602 lets others write without reading, and 0620 below does the same for the group, so
        // the write bit alone has to be enough for a refusal.
        QTest::newRow("vault writable by everyone") << "vault.bin:0602" << "other users can write to";
        QTest::newRow("lock file writable by its group") << "store.json.lock:0620" << "other users can write to";
        QTest::newRow("own private store files") << "store.json:0600" << "";
        QTest::newRow("store file of another user") << "foreignFile" << "belongs to another user";
    }
    void directoryProblem()
    {
        QFETCH(QString, setup);
        QFETCH(QString, problem);
        // Only root may give files away with chown, so every row that starts with "foreign" is
        // skipped for a normal user.
        const bool needsRoot = setup.startsWith(QLatin1String("foreign"));
        if (needsRoot && ::geteuid() != 0)
            QSKIP("giving a directory to another user needs root");
        const uid_t other = 65534; // nobody
        const QString base = freshDir(QStringLiteral("datadir-") + setup);
        ::chmod(QFile::encodeName(base).constData(), 0700);
        QString data = base + QStringLiteral("/share/zelvonet");
        // Modes are set with chmod after creation because the umask would strip bits from a mode
        // given while creating.
        const auto mode = [](const QString &path, mode_t m) { QVERIFY(::chmod(QFile::encodeName(path).constData(), m) == 0); };
        if (setup == QLatin1String("missing")) {
            // Nothing below base is created here, so the check has to cope with several absent
            // levels.
            data = base + QStringLiteral("/not/yet/zelvonet");
        } else if (setup == QLatin1String("foreignLink")) {
            QVERIFY(QDir().mkpath(base + QStringLiteral("/real")));
            QVERIFY(QDir().mkpath(base + QStringLiteral("/share")));
            data = base + QStringLiteral("/share/zelvonet");
            QVERIFY(QFile::link(base + QStringLiteral("/real"), data));
            // lchown changes the link itself, where chown would follow it. The target stays with
            // the test's user, so only the link's owner can cause the refusal.
            QVERIFY(::lchown(QFile::encodeName(data).constData(), other, other) == 0);
        } else {
            QVERIFY(QDir().mkpath(data));
            mode(data, 0700);
            if (setup == QLatin1String("0777"))
                mode(data, 0777);
            if (setup == QLatin1String("0770"))
                mode(data, 0770);
            if (setup.contains(u':') || setup == QLatin1String("foreignFile")) {
                // "vault.bin:0602" splits into the file vault.bin and the mode 0602, parsed in
                // base 8 below. foreignFile has no colon and gets store.json with 0600, which
                // leaves ownership as its only problem.
                const QString file = data + QLatin1Char('/') + (setup.contains(u':') ? setup.section(u':', 0, 0) : QStringLiteral("store.json"));
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("{}");
                f.close();
                mode(file, setup.contains(u':') ? mode_t(setup.section(u':', 1).toUInt(nullptr, 8)) : 0600);
                if (setup == QLatin1String("foreignFile"))
                    QVERIFY(::chown(QFile::encodeName(file).constData(), other, other) == 0);
            }
            if (setup == QLatin1String("1777"))
                mode(data, 01777);
            if (setup == QLatin1String("parent0777"))
                mode(base + QStringLiteral("/share"), 0777);
            if (setup == QLatin1String("parent1777"))
                mode(base + QStringLiteral("/share"), 01777);
            if (setup == QLatin1String("foreign"))
                QVERIFY(::chown(QFile::encodeName(data).constData(), other, other) == 0);
            if (setup == QLatin1String("foreignParent"))
                QVERIFY(::chown(QFile::encodeName(base + QStringLiteral("/share")).constData(), other, other) == 0);
        }
        const auto found = FileStore::directoryProblem(data);
        if (problem.isEmpty()) {
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
        } else {
            QVERIFY(found);
            QVERIFY2(found->contains(problem), qPrintable(*found));
            // The reason opens with the data directory's path even when a parent or a file inside
            // is the cause.
            QVERIFY2(found->startsWith(QStringLiteral("the data directory ") + data), qPrintable(*found));
        }
        QDir(base).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestDataDirectory)
#include "tst_DataDirectory.moc"
