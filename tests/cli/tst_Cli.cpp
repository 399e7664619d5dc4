/*
 * Runs the built zelvonet-cli as child processes and checks exit codes, both output streams and
 * the store they leave behind. The store tests point XDG_DATA_HOME at a fresh directory and take
 * away the D-Bus address, so that the children keep their data in a store.json which the test can
 * also open itself. One test lets many processes write at once and then exports the result through
 * a further process. Another stores a baseline, brings about a fault, and expects the next import
 * to fail with the file unchanged byte for byte.
 */
#include "fixtures/FakeKeychain.h"
#include "fixtures/TestHelpers.h"
#include "storage/AppStorage.h"
#include "shell/AppVersion.h"
#include "util/Json.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvo;
using namespace zelvo::test;

class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionIsJson()
    {
        const CliRun r = runCli({QStringLiteral("--version")});
        QCOMPARE(r.code, 0);
        const auto json = parseJson(QString::fromUtf8(r.out));
        QVERIFY(json && json->is_object());
        // The expected text comes from the appVersion() linked into this test, so the test and the
        // tool must be built with the same version settings.
        QCOMPARE(fromStd((*json)["version"].get<std::string>()), appVersion());
        // Exactly one line, closed by a newline, so that a script can read it as a single record.
        QVERIFY(r.out.endsWith('\n') && r.out.count('\n') == 1);
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("stdoutHas");
        QTest::addColumn<QByteArray>("stderrHas");
        // An empty expected text is contained in any output, so it leaves that stream unchecked.
        QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("Usage: zelvonet-cli") << QByteArray();
        // Prints the same usage text as --help, but exits with 2 because nothing was asked for.
        QTest::newRow("no command") << QStringList{} << 2 << QByteArray("Usage: zelvonet-cli") << QByteArray();
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << QByteArray() << QByteArray("unknown command \"frobnicate\"");
    }

    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, stdoutHas);
        QFETCH(QByteArray, stderrHas);
        const CliRun r = runCli(args);
        QCOMPARE(r.code, code);
        QVERIFY(r.out.contains(stdoutHas));
        QVERIFY(r.err.contains(stderrHas));
        // Errors take a single line on standard error; rows without an expected error text skip
        // this.
        if (!stderrHas.isEmpty())
            QCOMPARE(r.err.count('\n'), 1);
    }

    // Processes sharing one data directory, as the command-line tool beside the app: every change
    // is kept. The store is the file one (no keychain service is reachable for the children).
    void parallelProcessesKeepEveryRecord_data()
    {
        QTest::addColumn<int>("processes");
        QTest::addColumn<bool>("appAlongside");
        QTest::newRow("8 imports of 5 configs") << 8 << false;
        QTest::newRow("4 imports while the app starts") << 4 << true;
    }
    void parallelProcessesKeepEveryRecord()
    {
        QFETCH(int, processes);
        QFETCH(bool, appAlongside);
        // The row's tag becomes part of the directory name, with spaces turned into dashes, so the
        // rows never share a store.
        const QString dataHome = freshDir(QStringLiteral("parallel-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // Starts the process and returns without waiting, so that the imports overlap. QProcess
        // cannot be copied or moved, hence the pointer.
        auto start = [&](const QStringList &args) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->start(builtExecutable(QStringLiteral("zelvonet-cli")), args);
            return p;
        };
        std::vector<std::unique_ptr<QProcess>> running;
        for (int p = 0; p < processes; ++p) {
            QStringList links;
            // Process and index both go into the address: process 3, link 4 gives 10.9.3.4. No two
            // links share a host, so each lost record shows as a missing one.
            for (int i = 0; i < 5; ++i)
                links << QStringLiteral("vless://11111111-2222-3333-4444-555555555555@10.9.%1.%2:443?type=tcp&security=none#c%1-%2").arg(p).arg(i);
            running.push_back(start({QStringLiteral("import"), links.join(u'\n')}));
        }
        QString deviceId;
        if (appAlongside) {
            // What the app does at every start: read the store, write its device id and settings.
            const QString file = dataHome + QStringLiteral("/zelvonet/store.json");
            auto secure = std::make_shared<FakeSecureStore::Shared>();
            // Makes the fake keychain fail every time, so this AppStorage works on the same file
            // as the children.
            secure->failAll = true;
            AppStorage app(std::make_unique<FakeSecureStore>(secure), AppStorage::Options{file});
            // Done while the imports may still be running. A child that wrote back a copy of the
            // store read before these changes would wipe them out, and the checks at the end would
            // notice.
            deviceId = await(app.deviceId());
            await(app.write(QString::fromLatin1(StorageKeys::settings), QStringLiteral("{\"mtu\":1400}")));
        }
        for (auto &p : running) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
            // The default of -1 makes a reply without "count" fail the comparison.
            QCOMPARE(parseJson(QString::fromUtf8(p->readAllStandardOutput()))->value("count", -1), 5);
        }
        // Started only after every import has exited, so it sees the final store.
        auto exported = start({QStringLiteral("backup"), QStringLiteral("export")});
        QVERIFY(exported->waitForFinished(60000));
        const auto doc = parseJson(QString::fromUtf8(exported->readAllStandardOutput()));
        QVERIFY(doc && doc->is_object());
        QSet<QString> hosts;
        for (const OJson &c : (*doc)["imported"])
            hosts.insert(fromStd(c["uri"].get<std::string>()).section(u'@', 1).section(u':', 0, 0));
        QCOMPARE(int(hosts.size()), processes * 5);
        if (appAlongside) {
            QCOMPARE((*doc)["settings"]["mtu"].get<int>(), 1400);
            const auto store = parseJson(QString::fromUtf8([&] {
                QFile f(dataHome + QStringLiteral("/zelvonet/store.json"));
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }()));
            QVERIFY(store);
            QCOMPARE(fromStd((*store)["zelvo_device_id"].get<std::string>()), deviceId);
        }
    }

    // A change that cannot be stored fails the command with the reason, claims nothing on
    // standard output, and leaves the store as it was. A store file that cannot be read is never
    // written over. File modes do not stop root: those rows run the tool as an unprivileged user.
    void storeFailuresAreReported_data()
    {
        // A fault that starts with a digit is an octal file mode; "full" and "locked" have
        // branches of their own.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("disk full") << "full" << QByteArray("not stored: the disk is full");
        QTest::newRow("store file read-only") << "0400" << QByteArray("not stored: permission denied");
        QTest::newRow("store file write-only") << "0200" << QByteArray("the store file cannot be read; nothing is stored over it");
        QTest::newRow("lock held by a live process") << "locked" << QByteArray("not stored: the store is busy");
    }
    void storeFailuresAreReported()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, reason);
        const bool root = ::geteuid() == 0;
        if (fault == QLatin1String("full") && !root)
            QSKIP("a small file system for the data directory needs root");
        const QString dataHome = freshDir(QStringLiteral("store-fault-") + fault);
        const QString data = dataHome + QStringLiteral("/zelvonet");
        const QString store = data + QStringLiteral("/store.json");
        QVERIFY(QDir().mkpath(data));
        // QVERIFY and QCOMPARE leave the function at the first failure, so the unmounting sits in
        // a destructor. The path stays empty until the mount has succeeded, and an empty path
        // unmounts nothing.
        struct Unmount {
            QString path;
            ~Unmount()
            {
                if (!path.isEmpty())
                    ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
            }
        } unmount;
        if (fault == QLatin1String("full")) {
            // Has to come before the first import, so that store.json itself lies on the 200 KiB
            // file system that is filled later.
            if (::mount("tmpfs", QFile::encodeName(data).constData(), "tmpfs", 0, "size=200k,mode=0700") != 0)
                QSKIP("cannot mount a tmpfs here");
            unmount.path = data;
        }
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        const auto link = [](int n) {
            return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@10.8.0.%1:443?type=tcp&security=none#c%1").arg(n);
        };
        // Only the mode rows need this: root may read and write a file whatever its mode says, so
        // the tool would meet no fault.
        const bool unprivileged = root && fault.startsWith(u'0');
        // Runs the tool to its end, under user and group 65534 where file modes have to count. The
        // wait is generous, as the tool may itself wait for a held lock before it gives up.
        const auto run = [&](const QStringList &args) {
            QProcess p;
            p.setProcessEnvironment(env);
            if (unprivileged)
                p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                               QStringLiteral("--clear-groups"), builtExecutable(QStringLiteral("zelvonet-cli"))}
                                                       + args);
            else
                p.start(builtExecutable(QStringLiteral("zelvonet-cli")), args);
            p.waitForFinished(90000);
            return CliRun{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
        };
        // The directories were made by root with mode 0700; without a change of owner the
        // unprivileged tool could not create its store in them.
        if (unprivileged) {
            for (const QString &path : {dataHome, data})
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        QCOMPARE(run({QStringLiteral("import"), link(1) + u'\n' + link(2)}).code, 0);
        const QByteArray before = [&] {
            QFile f(store);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(before.contains("10.8.0.2"));

        std::unique_ptr<QLockFile> held;
        if (fault == QLatin1String("full")) {
            // Fill what is left of the file system.
            QFile filler(data + QStringLiteral("/filler"));
            // Unbuffered, so that a full disk shows in the result of write() itself. The loop ends
            // at the first short or failed write, after 50 blocks of 4096 bytes at the most. The
            // filler stays in place when its QFile goes out of scope.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
        } else if (fault == QLatin1String("locked")) {
            // Taken by the test process on store.json.lock. The pointer is declared outside the
            // branch, so the lock is still held while the tool runs.
            held = std::make_unique<QLockFile>(store + QStringLiteral(".lock"));
            held->setStaleLockTime(0);
            QVERIFY(held->tryLock(0));
        } else {
            // Read as base 8, so "0400" leaves the owner read access only. The directory stays
            // writable, and a rename over the file would not be stopped by this mode: the tool
            // must respect the file's own permissions.
            QCOMPARE(::chmod(QFile::encodeName(store).constData(), mode_t(fault.toUInt(nullptr, 8))), 0);
        }

        const CliRun r = run({QStringLiteral("import"), link(3)});
        QCOMPARE(r.code, 1);
        // An import that failed must not print a count or anything else that a script could take
        // for success.
        QVERIFY2(r.out.isEmpty(), r.out.constData());
        QVERIFY2(r.err.contains("zelvonet-cli: " + reason), r.err.constData());
        QFile after(store);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
    }

    // The build number is optional: an empty one leaves the plain version, without empty brackets.
    void appVersionAddsTheBuildNumber()
    {
        QCOMPARE(appVersion(QStringLiteral("1.2.0"), QString()), QStringLiteral("1.2.0"));
        QCOMPARE(appVersion(QStringLiteral("1.2.0"), QStringLiteral("42")), QStringLiteral("1.2.0 (42)"));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_Cli.moc"
