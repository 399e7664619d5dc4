/*
 * Tests VaultStore, which keeps records in one encrypted file and its key in a keychain, and
 * AppStorage's fall back to a plain file when the keychain refuses. The tests share m_keychain and
 * m_path, and a new vault over the same pair stands for a restart, since nothing else carries
 * over. Key and file can therefore be damaged separately between two vaults. The sealing test at
 * the end needs neither a keychain nor a file.
 */
#include "fixtures/FakeKeychain.h"
#include "fixtures/TestHelpers.h"
#include "storage/AppStorage.h"
#include "storage/VaultStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace zelvo;
using namespace zelvo::test;

class TestVaultStore : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeKeychain> m_keychain;
    // init() only names the data folder and doesn't create it, so the first write to the vault has
    // to.
    QString m_path;

    std::unique_ptr<VaultStore> makeVault() { return std::make_unique<VaultStore>(m_keychain, m_path); }

    // A missing file gives an empty array too, so comparing two results also covers a file that
    // was absent before and after.
    QByteArray fileBytes() const
    {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        m_keychain = std::make_shared<FakeKeychain>();
        m_path = freshDir(QString::fromLatin1(QTest::currentTestFunction())) + QStringLiteral("/data/vault.bin");
    }

    void valuesOfAnySizeSurviveARestartEncrypted()
    {
        // Far beyond what an OS keychain keeps in one value.
        const QString big = QString(3 * 1024 * 1024, QLatin1Char('c')) + QStringLiteral("ünï");
        {
            auto vault = makeVault();
            QVERIFY(await(vault->write(QStringLiteral("zelvo_connect_configs"), big)).ok);
            QVERIFY(await(vault->write(QStringLiteral("secret"), QStringLiteral("vless://uuid@host:443"))).ok);
            QVERIFY(await(vault->remove(QStringLiteral("secret"))).ok);
            QVERIFY(await(vault->write(QStringLiteral("secret2"), QStringLiteral("password-123"))).ok);
        }
        // Three records were written, yet the keychain holds a single secret: the key. Records
        // never go there, so its size limits don't apply to them.
        QCOMPARE(m_keychain->secrets.size(), 1);
        // The key is kept as base64 text and has to decode to exactly 32 bytes.
        QCOMPARE(QByteArray::fromBase64(m_keychain->secrets.value(QStringLiteral("vault-key"))).size(), 32);
        const QByteArray onDisk = fileBytes();
        QVERIFY(!onDisk.contains("password-123"));
        // A run of the same letter would appear if big were stored in the clear, and encrypted
        // bytes have practically no chance of producing one.
        QVERIFY(!onDisk.contains("ccccccccccccccccccccc"));
        QCOMPARE(unixMode(m_path), 0600);

        auto reopened = makeVault();
        QCOMPARE(await(reopened->read(QStringLiteral("zelvo_connect_configs"))).value, std::optional(big));
        QCOMPARE(await(reopened->read(QStringLiteral("secret2"))).value, std::optional<QString>(QStringLiteral("password-123")));
        const auto removed = await(reopened->read(QStringLiteral("secret")));
        // A removed record reads as ok without a value. Absence is not an error, and callers have
        // to tell the two apart.
        QVERIFY(removed.ok);
        QCOMPARE(removed.value, std::nullopt);
    }

    void unusableCases_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("keychain refuses reads") << "failReads";
        QTest::newRow("keychain refuses the new key") << "failWrites";
        QTest::newRow("vault file without its key") << "keyLost";
        QTest::newRow("vault file tampered") << "tampered";
        QTest::newRow("malformed key") << "badKey";
        QTest::newRow("content nested 100,000 deep") << "deepContent";
    }

    // Each makes the vault unusable; an existing vault file is never touched.
    void unusableCases()
    {
        QFETCH(QString, situation);
        {
            // Every case starts from a working vault, so the refusal below can only come from what
            // the case changes.
            auto vault = makeVault();
            QVERIFY(await(vault->write(QStringLiteral("k"), QStringLiteral("v"))).ok);
        }
        if (situation == "failReads") {
            m_keychain->failReads = true;
        } else if (situation == "failWrites") {
            // A new key is only needed when there is neither file nor key, so both go. The file
            // must then stay absent after the failed write.
            QFile::remove(m_path);
            m_keychain->secrets.clear();
            m_keychain->failWrites = true;
        } else if (situation == "keyLost") {
            // Making a new key here would let the write succeed, but the records in the existing
            // file would be lost for good.
            m_keychain->secrets.clear();
        } else if (situation == "tampered") {
            QByteArray bytes = fileBytes();
            // One flipped bit in the middle must make opening fail, not yield altered records.
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        } else if (situation == "badKey") {
            // Eight base64 characters with one "=" hold 5 bytes, not the 32 that a key needs.
            m_keychain->secrets.insert(QStringLiteral("vault-key"), QByteArray("c2hvcnQ="));
        } else if (situation == "deepContent") {
            // Sealed with the real key, so decryption succeeds and the refusal has to come from
            // parsing. Nesting this deep could exhaust the stack of a recursive parser.
            const QByteArray key = QByteArray::fromBase64(m_keychain->secrets.value(QStringLiteral("vault-key")));
            const QByteArray deep = "{\"k\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(VaultStore::seal(key, deep));
        }
        // Taken after the damage, so the comparison shows that the failed read and write left even
        // a damaged file as it was.
        const QByteArray before = fileBytes();
        auto vault = makeVault();
        QVERIFY(!await(vault->read(QStringLiteral("k"))).ok);
        QVERIFY(!await(vault->write(QStringLiteral("k"), QStringLiteral("new"))).ok);
        QCOMPARE(fileBytes(), before);
    }

    // Two stores on one vault, as two processes of the user: neither writes back the other's
    // records as they were before, and each reads what the other wrote.
    void twoStoresOnOneVaultKeepEachOthersRecords()
    {
        auto a = makeVault();
        auto b = makeVault();
        QVERIFY(await(a->write(QStringLiteral("a"), QStringLiteral("1"))).ok);
        QVERIFY(await(b->write(QStringLiteral("b"), QStringLiteral("2"))).ok);
        // b has written since a's last write, so a store that saved only what it remembered would
        // drop record b here.
        QVERIFY(await(a->write(QStringLiteral("a2"), QStringLiteral("3"))).ok);
        QVERIFY(await(b->remove(QStringLiteral("a"))).ok);
        QCOMPARE(await(a->read(QStringLiteral("b"))).value, std::optional<QString>(QStringLiteral("2")));
        QCOMPARE(await(b->read(QStringLiteral("a2"))).value, std::optional<QString>(QStringLiteral("3")));
        // A third store has no memory of the earlier steps, so it shows what the file itself ended
        // up with.
        auto fresh = makeVault();
        QCOMPARE(await(fresh->read(QStringLiteral("a"))).value, std::nullopt);
        QCOMPARE(await(fresh->read(QStringLiteral("b"))).value, std::optional<QString>(QStringLiteral("2")));
        QCOMPARE(await(fresh->read(QStringLiteral("a2"))).value, std::optional<QString>(QStringLiteral("3")));
    }

    // Processes starting at once on a fresh vault, with a keychain that answers slowly: one key is
    // made, and every record is readable with it.
    void parallelProcessesOnAFreshVaultShareOneKey()
    {
        // Separate processes can't share the FakeKeychain object, so this test keeps its secrets
        // in a directory that they all can reach.
        const QString keychainDir = QFileInfo(m_path).absolutePath() + QStringLiteral("/../keychain");
        constexpr int kProcesses = 4;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < kProcesses; ++i) {
            auto p = std::make_unique<QProcess>();
            // All processes are started before any is waited for, so that their first use of the
            // vault can overlap.
            p->start(builtExecutable(QStringLiteral("vault-writer")),
                     {m_path, keychainDir, QStringLiteral("record%1").arg(i), QStringLiteral("value%1").arg(i)});
            processes.push_back(std::move(p));
        }
        for (auto &p : processes) {
            QVERIFY(p->waitForFinished(60000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        // A single file shows that one key was stored under one name. The reads below show that
        // every process sealed its record with that key.
        QCOMPARE(QDir(keychainDir).entryList(QDir::Files), QStringList{QStringLiteral("vault-key")});
        VaultStore vault(std::make_shared<FileKeychain>(keychainDir, 0), m_path);
        for (int i = 0; i < kProcesses; ++i) {
            const auto read = await(vault.read(QStringLiteral("record%1").arg(i)));
            QVERIFY2(read.ok, qPrintable(read.error));
            QCOMPARE(read.value, std::optional<QString>(QStringLiteral("value%1").arg(i)));
        }
    }

    void storageOverRefusingKeychainDegrades_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason"); // %1: the file store's path
        QTest::newRow("refused") << QStringLiteral("keychain refused") << QStringLiteral("keychain refused");
        // Only this failure gets a message of its own with the path. The other keychain error is
        // passed on word for word.
        QTest::newRow("no keychain service")
            << Keychain::noKeychainError()
            << QStringLiteral("no system keychain available; storing data in %1, readable only by you");
    }

    void storageOverRefusingKeychainDegrades()
    {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        m_keychain->failReads = true;
        m_keychain->failure = failure;
        LogCapture log;
        const QString file = QFileInfo(m_path).absolutePath() + QStringLiteral("/store.json");
        AppStorage storage(makeVault(), AppStorage::Options{file});
        // The vault can't get its key, so this write is where storage switches over, and the value
        // still has to end up in the file.
        await(storage.write(QStringLiteral("k"), QStringLiteral("v")));
        QVERIFY(storage.isDegraded());
        // The whole list is compared, so the switch has to be logged exactly once.
        QCOMPARE(log.linesStartingWith(QStringLiteral("[storage]")),
                 QStringList{QStringLiteral("[storage] keystore unusable, degrading to file store: ")
                             + reason.arg(QDir::toNativeSeparators(file))});
        QVERIFY(QFile::exists(file));
        // Qt's permission flags use one hex digit per class, so 0x0077 covers the group and all
        // others.
        QCOMPARE(QFile::permissions(file) & 0x0077, QFileDevice::Permissions{}); // nobody but the owner
    }

    void sealRejectsWrongKeyAndShortInput()
    {
        const QByteArray key(32, 'k');
        const QByteArray sealed = VaultStore::seal(key, "hello");
        QCOMPARE(VaultStore::open(key, sealed), std::optional<QByteArray>("hello"));
        QCOMPARE(VaultStore::open(QByteArray(32, 'x'), sealed), std::nullopt);
        // Input that is cut short or empty gives no value, the same answer as a wrong key.
        QCOMPARE(VaultStore::open(key, sealed.left(10)), std::nullopt);
        QCOMPARE(VaultStore::open(key, QByteArray()), std::nullopt);
        // seal() reports a key of the wrong length by returning nothing. A caller must check for
        // an empty result before it writes it over a vault.
        QVERIFY(VaultStore::seal(QByteArray(31, 'k'), "x").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVaultStore)
#include "tst_VaultStore.moc"
