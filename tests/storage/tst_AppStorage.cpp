/*
 * Drives AppStorage over a fake secure store and a real JSON file in a fresh directory, checking
 * which of the two serves each record. The first operation probes the secure store: if the probe
 * passes, records found in the file are adopted into the secure store, and if it or a later
 * operation fails, the storage degrades to the file for good. Tests steer this through the failure
 * settings and values in m_secure, which every storage made by one test shares, so those must be
 * set before the operation they are meant to affect. The later tests keep the secure store failing
 * to examine the file itself: damaged content, two writers, a full disk, and wrong owner or mode.
 */
#include "fixtures/FakeKeychain.h"
#include "fixtures/TestHelpers.h"
#include "storage/AppStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QSignalSpy>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvo;

// Lets the error kind be a column type in the data-driven tests, whose cells are stored by
// meta-type. The macro specialises a global template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(zelvo::StoreError::Kind)
using namespace zelvo::test;

namespace {

// Compared as a whole list of log lines, so a second degrade message fails a test just as a
// missing one does.
const QString kDegradeLine = QStringLiteral("[storage] keystore unusable, degrading to file store: store locked");

// A file that is absent or cannot be opened gives the same empty bytes as an empty file, so a test
// that relies on the content must expect something non-empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent directory too, because init() names a file in a subdirectory that it does not
// make. A failed QVERIFY here marks the test as failed but returns only from this helper; the
// calling test runs on.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

class TestAppStorage : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeSecureStore::Shared> m_secure;
    // The file path lies one level below this directory, so a storage that never needs the file
    // leaves no trace of it.
    QString m_dir;
    QString m_file;

    // Each call wraps a new fake around the same shared state. A second storage therefore sees the
    // values, log and failure settings of the first, as a restarted app or a second process would.
    std::unique_ptr<AppStorage> makeStorage()
    {
        return std::make_unique<AppStorage>(std::make_unique<FakeSecureStore>(m_secure),
                                            AppStorage::Options{m_file});
    }

private Q_SLOTS:
    // Runs before every test function and before every data row, so failure settings made in one
    // row cannot reach the next.
    void init()
    {
        m_secure = std::make_shared<FakeSecureStore::Shared>();
        m_dir = freshDir(QString::fromLatin1(QTest::currentTestFunction()));
        m_file = m_dir + QStringLiteral("/zelvonet/store.json");
    }

    // Both operations are started before either is awaited, so they overlap the probe. One probe
    // write in the log shows that the second operation joined the running probe instead of
    // starting its own.
    void workingStoreProbesOnceAndLogsNothing()
    {
        LogCapture log;
        auto storage = makeStorage();
        // Operations issued while the probe runs all wait for the same probe.
        auto a = storage->write(QStringLiteral("k1"), QStringLiteral("v1"));
        // Issued while the write is still outstanding, yet it must return v1: operations take
        // effect in the order in which they were issued.
        auto b = storage->read(QStringLiteral("k1"));
        await(std::move(a));
        QCOMPARE(await(std::move(b)), std::optional<QString>(QStringLiteral("v1")));
        // The probe writes its own key and removes it again before any caller's record is touched,
        // so these two entries have to lead the log.
        QCOMPARE(m_secure->log.mid(0, 2), (QStringList{QStringLiteral("write zelvo_keystore_probe"),
                                                       QStringLiteral("remove zelvo_keystore_probe")}));
        QCOMPARE(m_secure->log.count(QStringLiteral("write zelvo_keystore_probe")), 1);
        QVERIFY(!m_secure->values.contains(QStringLiteral("zelvo_keystore_probe")));
        QVERIFY(!storage->isDegraded());
        QVERIFY(log.linesStartingWith(QStringLiteral("[storage]")).isEmpty());
        QVERIFY(!QFile::exists(m_file));
    }

    // A null QByteArray stands for a variable that is not set, and QByteArray("") for one set to
    // nothing; both must fall through to the next choice. With no XDG value, a home of /h gives
    // /h/.local/share/zelvonet, and with neither value /tmp takes the place of the home.
    void directoryFollowsTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("expected");
        QTest::newRow("xdg set wins") << QByteArray("/x/data") << QByteArray("/h") << QStringLiteral("/x/data/zelvonet");
        QTest::newRow("empty xdg counts as unset") << QByteArray("") << QByteArray("/h") << QStringLiteral("/h/.local/share/zelvonet");
        QTest::newRow("no xdg, home") << QByteArray() << QByteArray("/h") << QStringLiteral("/h/.local/share/zelvonet");
        QTest::newRow("neither") << QByteArray() << QByteArray() << QStringLiteral("/tmp/.local/share/zelvonet");
        QTest::newRow("both empty") << QByteArray("") << QByteArray("") << QStringLiteral("/tmp/.local/share/zelvonet");
    }

    void directoryFollowsTheEnvironment()
    {
        QFETCH(QByteArray, xdg);
        QFETCH(QByteArray, home);
        QFETCH(QString, expected);
        // Only isNull() tells the two cases apart, since isEmpty() is true for both. A null cell
        // becomes nullopt, while an empty one is passed on as an empty value.
        EnvGuard env{{"XDG_DATA_HOME", xdg.isNull() ? std::nullopt : std::optional(xdg)},
                     {"HOME", home.isNull() ? std::nullopt : std::optional(home)}};
        QCOMPARE(FileStore::directoryFromEnvironment(), expected);
        QCOMPARE(FileStore::defaultFilePath(), expected + QStringLiteral("/store.json"));
    }

    void failingStoreDegradesOnceToPrivateFile_data()
    {
        QTest::addColumn<bool>("useXdg");
        QTest::newRow("under XDG_DATA_HOME") << true;
        QTest::newRow("under HOME") << false;
    }

    // The single write counted by the secure store is the probe's; after it fails, both records go
    // straight to the file. Without the XDG row the variable is set to an empty value, so the
    // directory comes from HOME.
    void failingStoreDegradesOnceToPrivateFile()
    {
        QFETCH(bool, useXdg);
        EnvGuard env{{"XDG_DATA_HOME", useXdg ? std::optional((m_dir + "/xdg").toUtf8()) : std::optional(QByteArray())},
                     {"HOME", (m_dir + "/home").toUtf8()}};
        const QString expectedDir = useXdg ? m_dir + "/xdg/zelvonet" : m_dir + "/home/.local/share/zelvonet";
        // Must precede the first operation, because that is when the probe runs and decides.
        m_secure->failAll = true;
        LogCapture log;
        AppStorage storage(std::make_unique<FakeSecureStore>(m_secure)); // default options: from the environment
        await(storage.write(QStringLiteral("zelvo_settings"), QStringLiteral("{\"a\":1}")));
        await(storage.write(QStringLiteral("zelvo_token"), QStringLiteral("t")));
        QCOMPARE(await(storage.read(QStringLiteral("zelvo_settings"))), std::optional<QString>(QStringLiteral("{\"a\":1}")));
        QVERIFY(storage.isDegraded());
        QCOMPARE(log.linesStartingWith(QStringLiteral("[storage]")), QStringList{kDegradeLine});
        // Once degraded, nothing more goes to the secure store.
        QCOMPARE(m_secure->writes, 1);

        const QString file = expectedDir + "/store.json";
        // Every record is a text member of one object, so a record that is itself JSON appears
        // with its quotes escaped. Members keep the order in which they were written.
        const QByteArray expected = "{\"zelvo_settings\":\"{\\\"a\\\":1}\",\"zelvo_token\":\"t\"}";
        QCOMPARE(readFile(file), expected);
        QCOMPARE(unixMode(file), 0600);
        QCOMPARE(unixMode(expectedDir), 0700);
    }

    // The probe passes here and only the write of one key fails. That write is not lost: the
    // storage degrades and puts the same value into the file, from where it is read back.
    void laterFailureDegradesAndHidesSecureValues()
    {
        LogCapture log;
        auto storage = makeStorage();
        await(storage->write(QStringLiteral("before"), QStringLiteral("secure")));
        // Set for one key only, so the probe and the earlier write are unaffected and the degrade
        // happens in the middle of use.
        m_secure->failWriteKeys.insert(QStringLiteral("after"));
        await(storage->write(QStringLiteral("after"), QStringLiteral("file")));
        QVERIFY(storage->isDegraded());
        QCOMPARE(await(storage->read(QStringLiteral("after"))), std::optional<QString>(QStringLiteral("file")));
        // Values written to the secure store before the degrade are not visible any more.
        QCOMPARE(await(storage->read(QStringLiteral("before"))), std::nullopt);
        QCOMPARE(log.linesStartingWith(QStringLiteral("[storage]")), QStringList{kDegradeLine});
    }

    // Covers a read as the trigger of the degrade, with a probe that succeeds.
    void failingReadDegrades()
    {
        writeFile(m_file, "{\"k\":\"from file\"}");
        m_secure->failReadKeys.insert(QStringLiteral("k"));
        m_secure->failReadKeys.insert(QStringLiteral("other"));
        // Adoption stops at the failing read, keeping the file; the next read degrades to it.
        auto storage = makeStorage();
        QCOMPARE(await(storage->read(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("from file")));
        QVERIFY(storage->isDegraded());
    }

    // A value already in the secure store wins over the file's. Of a, b and c only b and c are
    // copied, which is why the log line counts 2 and not 3.
    void adoptionCopiesMissingKeysAndDeletesTheFile()
    {
        writeFile(m_file, "{\"a\":\"file-a\",\"b\":\"file-b\",\"c\":\"file-c\"}");
        m_secure->values.insert(QStringLiteral("a"), QStringLiteral("secure-a"));
        LogCapture log;
        auto storage = makeStorage();
        // This first read sets off the probe and the adoption, and is answered only after both;
        // the file is already gone when the checks below look for it.
        QCOMPARE(await(storage->read(QStringLiteral("a"))), std::optional<QString>(QStringLiteral("secure-a")));
        QCOMPARE(await(storage->read(QStringLiteral("b"))), std::optional<QString>(QStringLiteral("file-b")));
        QCOMPARE(await(storage->read(QStringLiteral("c"))), std::optional<QString>(QStringLiteral("file-c")));
        QVERIFY(!QFile::exists(m_file));
        QVERIFY(!storage->isDegraded());
        QCOMPARE(log.linesStartingWith(QStringLiteral("[storage]")),
                 QStringList{QStringLiteral("[storage] adopted 2 value(s) from the file store")});
    }

    // The copy of a succeeds before b fails. The file must stay byte for byte as it was, since it
    // still holds the only copy of b, and no adoption is logged because none was completed.
    void failingAdoptionKeepsTheFile()
    {
        const QByteArray content = "{\"a\":\"file-a\",\"b\":\"file-b\"}";
        writeFile(m_file, content);
        m_secure->failWriteKeys.insert(QStringLiteral("b"));
        LogCapture log;
        auto storage = makeStorage();
        // The storage is not degraded, so this value comes from the copy in the secure store and
        // not from the file.
        QCOMPARE(await(storage->read(QStringLiteral("a"))), std::optional<QString>(QStringLiteral("file-a")));
        QCOMPARE(readFile(m_file), content);
        QVERIFY(!storage->isDegraded()); // the probe itself succeeded
        QVERIFY(log.linesStartingWith(QStringLiteral("[storage]")).isEmpty());
    }

    // A store file that cannot be read is moved aside, with its mode, before anything new is
    // written, and named in one log line; the store starts empty.
    void unreadableFileIsMovedAsideBeforeTheNextWrite_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The log names the place and the reason, never the text there, which may be a password.
        QTest::newRow("a password where the reading stops") << QByteArray("{\"k\":\"v\",\"pw\":hunter2-secret}");
        // Correct by JSON grammar, but beyond the range of a double (about 1.8e308), so the
        // failure comes from converting the number and not from the syntax.
        QTest::newRow("a number too large to read") << QByteArray("{\"k\":1e99999,\"pw\":\"x\"}");
        QTest::newRow("one invalid UTF-8 byte") << QByteArray("{\"zelvo_settings\":\"{}\",\"k\":\"v\xff\"}");
        // Ends inside the text of the second member, as an interrupted write would leave it. The
        // complete first member is not salvaged either.
        QTest::newRow("cut short") << QByteArray("{\"k\":\"v\",\"zelvo_subscriptions\":\"{\\\"items\\\":[");
        QTest::newRow("trailing garbage") << QByteArray("{\"k\":\"v\"}\n}garbage");
        // The depth has to be refused by a limit; a parser that recursed once per bracket could
        // exhaust the stack.
        QTest::newRow("nested 100,000 deep") << QByteArray("{\"k\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
        // Parses without error, but the store needs an object at the top, so it is treated like
        // damaged text.
        QTest::newRow("array") << QByteArray("[\"k\",\"v\"]");
        // The length is given because the bytes include a NUL, at which the constructor would
        // otherwise stop.
        QTest::newRow("binary garbage") << QByteArray("\xff\xfe\x00\x01", 4);
    }

    void unreadableFileIsMovedAsideBeforeTheNextWrite()
    {
        QFETCH(QByteArray, content);
        writeFile(m_file, content);
        // Fixes the mode at 0600, so that the file is not refused for being writable by others and
        // the mode of the moved file can be compared with a known value.
        QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
        m_secure->failAll = true;
        LogCapture log;
        auto storage = makeStorage();
        // Several rows contain a readable k, yet nothing is returned: a damaged file is given up
        // as a whole.
        QCOMPARE(await(storage->read(QStringLiteral("k"))), std::nullopt);
        await(storage->write(QStringLiteral("w"), QStringLiteral("x")));

        const QStringList aside = QDir(QFileInfo(m_file).absolutePath()).entryList({QStringLiteral("store.json.corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^store\\.json\\.corrupt-\\d{8}T\\d{6}Z$")).match(aside.first()).hasMatch(),
                 qPrintable(aside.first()));
        // The moved file stays in the same directory, with its bytes unchanged, so that its
        // content can still be recovered by hand.
        const QString asidePath = QFileInfo(m_file).absolutePath() + QLatin1Char('/') + aside.first();
        QCOMPARE(readFile(asidePath), content);
        QCOMPARE(unixMode(asidePath), 0600);
        const QStringList lines = log.linesStartingWith(QStringLiteral("[storage] ") + m_file);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(asidePath));
        // Besides the two samples of content, this rules out a parser message that quotes the
        // input after the words "last read".
        QVERIFY2(!lines.first().contains(QStringLiteral("hunter2")) && !lines.first().contains(QStringLiteral("99999"))
                     && !lines.first().contains(QStringLiteral("last read")),
                 qPrintable(lines.first()));

        // Exactly one member proves that the new file was started empty and took nothing over from
        // the damaged one.
        const auto reread = parseJson(QString::fromUtf8(readFile(m_file)));
        QVERIFY(reread && reread->is_object());
        QCOMPARE(reread->size(), size_t(1));
        QCOMPARE((*reread)["w"].get<std::string>(), std::string("x"));
    }

    // Members that are not texts are not served, and not lost either.
    void membersThatAreNotTextsAreSkippedAndKept()
    {
        writeFile(m_file, "{\"n\":5,\"o\":{},\"k\":\"v\"}");
        m_secure->failAll = true;
        auto storage = makeStorage();
        QCOMPARE(await(storage->read(QStringLiteral("n"))), std::nullopt);
        QCOMPARE(await(storage->read(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("v")));
        await(storage->write(QStringLiteral("w"), QStringLiteral("x")));
        // Comparing the whole file shows that the rewrite starts from the members on disk: n and o
        // keep their values and places although they are never served, and w is appended.
        QCOMPARE(readFile(m_file), QByteArray("{\"n\":5,\"o\":{},\"k\":\"v\",\"w\":\"x\"}"));
    }

    // Two stores on one file, as two processes of the user (the app and the command-line tool):
    // each change is made to the file as it is, and each reads what the other wrote.
    void twoStoresOnOneFileKeepEachOthersRecords()
    {
        m_secure->failAll = true;
        auto a = makeStorage();
        auto b = makeStorage();
        await(a->write(QStringLiteral("a"), QStringLiteral("1")));
        await(b->write(QStringLiteral("b"), QStringLiteral("2")));
        // By now the file has changed since a last wrote it. Had a saved its own remembered copy,
        // the record b would vanish here.
        await(a->write(QStringLiteral("a2"), QStringLiteral("3")));
        QCOMPARE(await(b->read(QStringLiteral("a2"))), std::optional<QString>(QStringLiteral("3")));
        QCOMPARE(await(a->read(QStringLiteral("b"))), std::optional<QString>(QStringLiteral("2")));
        // An identifier made by one is the one the other gets.
        const QString id = await(a->deviceId());
        QCOMPARE(await(b->deviceId()), id);
        // The identifier appears once, after the three records, which shows that b read the one
        // made by a and added none of its own.
        QCOMPARE(readFile(m_file), QByteArray("{\"a\":\"1\",\"b\":\"2\",\"a2\":\"3\",\"zelvo_device_id\":\"") + id.toLatin1() + "\"}");
    }

    void readJsonOnlyYieldsObjects_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("expectObject");
        QTest::newRow("object") << std::optional<QString>("{\"a\":[1,2]}") << true;
        QTest::newRow("array") << std::optional<QString>("[1,2]") << false;
        QTest::newRow("string") << std::optional<QString>("\"x\"") << false;
        QTest::newRow("not json") << std::optional<QString>("{nope") << false;
        QTest::newRow("absent") << std::optional<QString>() << false;
        QTest::newRow("array nested 100,000 deep") << std::optional<QString>(QString(100000, u'[') + QString(100000, u']')) << false;
        QTest::newRow("object nested 100,000 deep")
            << std::optional<QString>(QStringLiteral("{\"a\":") + QString(100000, u'[') + QString(100000, u']') + u'}') << false;
        // The outer object and 255 arrays make 256 levels, which must still be accepted. The
        // member a is there because the test checks its size in every row that yields an object.
        QTest::newRow("object nested 256 deep") << std::optional<QString>(QStringLiteral("{\"a\":[1,2],\"b\":") + QString(255, u'[') + QString(255, u']') + u'}') << true;
    }

    // An absent value is tested by never inserting the key; unreadable content and other JSON
    // types give the same empty result as a missing record.
    void readJsonOnlyYieldsObjects()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, expectObject);
        if (stored)
            m_secure->values.insert(QStringLiteral("rec"), *stored);
        auto storage = makeStorage();
        const auto json = await(storage->readJson(QStringLiteral("rec")));
        QCOMPARE(json.has_value(), expectObject);
        if (expectObject)
            QCOMPARE((*json)["a"].size(), size_t(2));
    }

    // The keys are added as z, then a, so a container that sorted its keys would produce the
    // opposite text.
    void writeJsonKeepsKeyOrder()
    {
        auto storage = makeStorage();
        OJson j = OJson::object();
        j["z"] = 1;
        j["a"] = 2;
        await(storage->writeJson(QStringLiteral("rec"), j));
        const QString expected = QString::fromUtf8("{\"z\":1,\"a\":2}");
        QCOMPARE(m_secure->values.value(QStringLiteral("rec")), expected);
    }

    // The first storage is destroyed before the second is made, so the second can know the
    // identifier only from the secure store. The single logged write covers both.
    void deviceIdIsCreatedOnceAndStable()
    {
        QString first;
        {
            auto storage = makeStorage();
            first = await(storage->deviceId());
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch());
            QCOMPARE(await(storage->deviceId()), first);
        }
        auto again = makeStorage();
        QCOMPARE(await(again->deviceId()), first);
        QCOMPARE(m_secure->log.count(QStringLiteral("write zelvo_device_id")), 1);
        // Another store gets another identifier.
        m_secure = std::make_shared<FakeSecureStore::Shared>();
        QVERIFY(await(makeStorage()->deviceId()) != first);
    }

    void readTokenReadsTheTokenKey()
    {
        m_secure->values.insert(QStringLiteral("zelvo_token"), QStringLiteral("bearer-x"));
        QCOMPARE(await(makeStorage()->readToken()), std::optional<QString>(QStringLiteral("bearer-x")));
    }

    // A full disk in the middle of a write: the old file stays whole, and the value is not kept
    // in memory as if it had been stored; the failure is told, with its cause.
    void interruptedWriteNeverTruncatesTheFile()
    {
        m_secure->failAll = true;
        auto storage = makeStorage();
        await(storage->write(QStringLiteral("keep"), QStringLiteral("old")));
        const QByteArray before = readFile(m_file);
        QVERIFY(!before.isEmpty());

        // Files may not grow past 512 bytes while the next write runs: the lock file fits, the
        // store's new text does not.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // test process, and the storage gets the chance to report it.
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit tiny = saved;
        // Only the soft limit is lowered. An unprivileged process may raise it again up to the
        // unchanged hard limit, which the restore below depends on.
        tiny.rlim_cur = 512;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        QSignalSpy failed(storage.get(), &AppStorage::failed);
        const std::optional<StoreError> failure = await(storage->write(QStringLiteral("big"), QString(4096, QLatin1Char('x'))));
        // Restored before any check, because a failing check returns at once and would leave the
        // limit in force for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &saved);

        QVERIFY(failure);
        QCOMPARE(failure->kind, StoreError::Kind::NoSpace);
        QVERIFY2(failure->text().contains(QStringLiteral("disk is full")), qPrintable(failure->text()));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(readFile(m_file), before);
        // The two reads show that memory agrees with the file: the failed value is absent and the
        // older one is still served.
        QCOMPARE(await(storage->read(QStringLiteral("big"))), std::nullopt);
        QCOMPARE(await(storage->read(QStringLiteral("keep"))), std::optional<QString>(QStringLiteral("old")));
        // No partly written file may remain beside the store. This filter does not list names that
        // begin with a dot.
        const QStringList leftovers = QDir(QFileInfo(m_file).absolutePath()).entryList(QDir::Files);
        QCOMPARE(leftovers, QStringList{QStringLiteral("store.json")});
        // The next change that can be written does not bring the failed one back.
        QCOMPARE(await(storage->write(QStringLiteral("next"), QStringLiteral("1"))), std::nullopt);
        QVERIFY(!readFile(m_file).contains("big"));
    }

    // A store file that is not the user's own, or that others may write to, may hold records
    // they planted: nothing of it is read, and nothing is written over it. The same for a file
    // that cannot be opened (a directory where the file should be).
    void storeFileThatCannotBeTrustedOrOpenedIsLeftAlone_data()
    {
        // The first column is either an octal mode or one of two words that select another
        // preparation. 0660 sets the write bit of the group and 0606 that of everyone else, so
        // each row breaks one condition.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<StoreError::Kind>("kind");
        QTest::newRow("writable by its group") << "0660" << StoreError::Kind::Unsafe;
        QTest::newRow("writable by everyone") << "0606" << StoreError::Kind::Unsafe;
        QTest::newRow("another user's file") << "foreign" << StoreError::Kind::Unsafe;
        QTest::newRow("a directory in its place") << "directory" << StoreError::Kind::Unsafe;
    }
    void storeFileThatCannotBeTrustedOrOpenedIsLeftAlone()
    {
        QFETCH(QString, setup);
        QFETCH(StoreError::Kind, kind);
        const QByteArray planted("{\"zelvo_imported_configs\":\"{\\\"items\\\":[]}\"}");
        if (setup == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(m_file));
        } else {
            writeFile(m_file, planted);
            if (setup == QLatin1String("foreign")) {
                if (::geteuid() != 0)
                    QSKIP("giving a file to another user needs root");
                QCOMPARE(::chown(QFile::encodeName(m_file).constData(), 65534, 65534), 0);
                // Gives the file a mode that would be accepted, leaving its owner as the only
                // reason for the refusal.
                QCOMPARE(::chmod(QFile::encodeName(m_file).constData(), 0600), 0);
            } else {
                // Base 8 makes the text "0660" the mode 0660, which is 432 in decimal.
                QCOMPARE(::chmod(QFile::encodeName(m_file).constData(), mode_t(setup.toUInt(nullptr, 8))), 0);
            }
        }
        // Sends both operations to the file; a working secure store would answer them itself.
        m_secure->failAll = true;
        auto storage = makeStorage();
        QSignalSpy failed(storage.get(), &AppStorage::failed);
        const QString key = QString::fromLatin1(StorageKeys::importedConfigs);
        QCOMPARE(await(storage->read(key)), std::nullopt);
        const std::optional<StoreError> failure = await(storage->write(key, QStringLiteral("{\"items\":[1]}")));
        QVERIFY(failure);
        QCOMPARE(failure->kind, kind);
        QVERIFY2(failure->detail.contains(m_file), qPrintable(failure->detail));
        QCOMPARE(failed.size(), 2); // the read once, the write
        if (setup == QLatin1String("directory"))
            QVERIFY(QFileInfo(m_file).isDir());
        else
            QCOMPARE(readFile(m_file), planted);
    }
};

// Provides the application object and event loop that the awaited operations may need, but no GUI,
// so the tests run without a display.
QTEST_GUILESS_MAIN(TestAppStorage)
#include "tst_AppStorage.moc"
