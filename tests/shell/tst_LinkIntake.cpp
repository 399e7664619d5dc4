// Configs that reach the app from outside its screens: links (command line, later starts), text
// and files dropped onto the window, the desktop's file picker, and the desktop entry that makes
// the app the handler of the link schemes.

#include "FilePick.h"
#include "library/LibraryFixture.h"
#include "profiles/ParserInternal.h"
#include "shell/LinkIntake.h"
#include "shell/SingleInstance.h"
#include "shell/TextFile.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace zelvo;
using namespace zelvo::test;

namespace {

struct Toast {
    QString message, icon;
};

// A link intake over a fresh library, counting the list refreshes and collecting the toasts.
struct Intake {
    LibraryFixture library;
    int refreshes = 0;
    LinkIntake intake;
    QList<Toast> toasts;

    explicit Intake(const QString &name)
        : library(name)
        , intake(LinkIntake::Services{library.imported.get(), [this] { ++refreshes; }, nullptr})
    {
        QObject::connect(&intake, &LinkIntake::toast, [this](const QString &m, const QString &i, int) {
            toasts.append({m, i});
        });
        intake.mount();
    }
    int stored() const { return int(library.imported->state().size()); }
};

QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

const QString kAdded1 = QStringLiteral("Added 1 config");
const QString kAdded2 = QStringLiteral("Added 2 config(s)");
const QString kNone = QStringLiteral("No valid config found");
const QString kReadFailed = QStringLiteral("Could not read the file");

} // namespace

class TestLinkIntake : public QObject
{
    Q_OBJECT

    QString m_dir;

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_dir = freshDir(QStringLiteral("link-intake")); }

    // A link is imported (never connected), the lists refreshed when something was added, and
    // the outcome told: the count, or that nothing valid was found. Blank text does nothing.
    void handle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("added");  // -1: nothing happens
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("icon");
        const QString a = vless(QStringLiteral("10.0.0.1"), QStringLiteral("A"));
        const QString b = vless(QStringLiteral("10.0.0.2"), QStringLiteral("B"));
        QTest::newRow("one link, padded") << QStringLiteral("  ") + a + QStringLiteral("\n") << 1 << kAdded1 << QString();
        QTest::newRow("two links") << a + QStringLiteral("\n") + b << 2 << kAdded2 << QString();
        QTest::newRow("no config") << QStringLiteral("hello") << 0 << kNone << QStringLiteral("error");
        QTest::newRow("only blanks") << QStringLiteral(" \n\t ") << -1 << QString() << QString();
        QTest::newRow("empty") << QString() << -1 << QString() << QString();
    }
    void handle()
    {
        QFETCH(QString, text);
        QFETCH(int, added);
        QFETCH(QString, toast);
        QFETCH(QString, icon);
        Intake f(QStringLiteral("handle"));
        const std::optional<int> count = await(f.intake.handle(text));
        QCOMPARE(count.value_or(-1), added);
        QCOMPARE(f.stored(), std::max(added, 0));
        QCOMPARE(f.refreshes, added > 0 ? 1 : 0);
        QCOMPARE(f.toasts.size(), toast.isEmpty() ? 0 : 1);
        if (!toast.isEmpty()) {
            QCOMPARE(f.toasts.first().message, toast);
            QCOMPARE(f.toasts.first().icon, icon);
        }
    }

    // While the dashboard is not mounted, a link is still imported, silently. A dashboard rebuilt
    // before the old one is gone keeps the intake mounted.
    void toastsOnlyWhileMounted()
    {
        Intake f(QStringLiteral("unmounted"));
        f.intake.mount(); // the rebuilt dashboard appears...
        f.intake.unmount(); // ...then the old one goes
        QVERIFY(f.intake.mounted());
        f.intake.unmount();
        QVERIFY(!f.intake.mounted());
        QCOMPARE(await(f.intake.handle(vless(QStringLiteral("10.0.0.9")))), std::optional<int>(1));
        QCOMPARE(f.stored(), 1);
        QCOMPARE(f.refreshes, 1);
        QVERIFY(f.toasts.isEmpty());
    }

    // Links offered before the dashboard starts the intake wait for it; a second start handles
    // nothing again; later links are handled at once; blank and oversized ones are dropped.
    void startOnce()
    {
        Intake f(QStringLiteral("start"));
        LogCapture log;
        f.intake.offer(vless(QStringLiteral("10.0.0.1")));
        f.intake.offer(QStringLiteral("   "));
        f.intake.offer(QString(int(SingleInstance::kMaxMessageBytes) + 1, QLatin1Char('a')));
        QCOMPARE(log.linesStartingWith(QStringLiteral("[links] link over 1 MiB refused")).size(), 1);
        QTest::qWait(50); // no event to await: the check is that nothing is imported before the start
        QCOMPARE(f.stored(), 0);

        f.intake.start();
        QTRY_COMPARE(f.toasts.size(), 1);
        f.intake.start();
        QTest::qWait(50); // no event to await: the check is that the second start handles nothing
        QCOMPARE(f.toasts.size(), 1);
        QCOMPARE(f.stored(), 1);

        f.intake.offer(vless(QStringLiteral("10.0.0.2")));
        QTRY_COMPARE(f.toasts.size(), 2);
        QCOMPARE(f.stored(), 2);
        QCOMPARE(f.toasts.last().message, kAdded1);
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("vless")), qPrintable(line)); // no config text in logs
    }

    void launchLink_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("logged");
        const QString a = vless(QStringLiteral("10.0.0.1"));
        const QString big(int(SingleInstance::kMaxMessageBytes) + 1, QLatin1Char('a'));
        QTest::newRow("none") << QStringList{QStringLiteral("zelvonet")} << QString() << false;
        QTest::newRow("a link") << QStringList{QStringLiteral("zelvonet"), a} << a << false;
        QTest::newRow("after an option") << QStringList{QStringLiteral("zelvonet"), QStringLiteral("--verbose"), a} << a << false;
        QTest::newRow("over 1 MiB") << QStringList{QStringLiteral("zelvonet"), big} << QString() << true;
    }
    void launchLink()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        QFETCH(bool, logged);
        LogCapture log;
        QCOMPARE(LinkIntake::launchLink(arguments), link);
        QCOMPARE(log.linesStartingWith(QStringLiteral("[links] link on the command line over 1 MiB refused")).size(),
                 logged ? 1 : 0);
    }

    // The reading of picked and dropped files: UTF-8 text of bounded size from a regular file.
    void readTextFile_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // the file's content; "<dir>" for a directory, "<none>" for no file
        QTest::addColumn<qint64>("max");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("error");
        using E = TextFileRead::Error;
        QTest::newRow("text") << QByteArray("vless://x\n") << qint64(16) << QStringLiteral("vless://x\n") << int(E::none);
        QTest::newRow("Persian name") << QByteArray("#\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85") << qint64(16)
                                      << QStringLiteral("#سلام") << int(E::none);
        QTest::newRow("byte-order mark dropped") << QByteArray("\xef\xbb\xbfhi") << qint64(16) << QStringLiteral("hi")
                                                 << int(E::none);
        QTest::newRow("exactly the limit") << QByteArray(16, 'a') << qint64(16) << QString(16, QLatin1Char('a'))
                                           << int(E::none);
        QTest::newRow("one byte over") << QByteArray(17, 'a') << qint64(16) << QString() << int(E::tooLarge);
        QTest::newRow("over 8 MiB") << QByteArray(kMaxTextFileBytes + 1, 'a') << kMaxTextFileBytes << QString()
                                    << int(E::tooLarge);
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9") << qint64(16) << QString() << int(E::notUtf8);
        QTest::newRow("cut inside a character") << QByteArray("ab\xd8") << qint64(16) << QString() << int(E::notUtf8);
        QTest::newRow("directory") << QByteArray("<dir>") << qint64(16) << QString() << int(E::unreadable);
        QTest::newRow("missing") << QByteArray("<none>") << qint64(16) << QString() << int(E::unreadable);
    }
    void readTextFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, max);
        QFETCH(QString, text);
        QFETCH(int, error);
        QString path = m_dir + QStringLiteral("/none.conf");
        if (bytes == "<dir>")
            path = m_dir;
        else if (bytes != "<none>")
            path = writeFile(m_dir, QStringLiteral("f.conf"), bytes);
        const TextFileRead read = zelvo::readTextFile(path, max);
        QCOMPARE(int(read.error), error);
        QCOMPARE(read.text, text);
    }

    // A drop: local files first (remote addresses never fetched), else the dropped text; the
    // same import and toasts as a link, and the file-read message when no file could be read.
    void drops_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("files"); // names in the test directory; "http..." as given
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("toast");
        const QString a = vless(QStringLiteral("10.0.0.1"), QStringLiteral("A"));
        QTest::newRow("text") << a << QStringList{} << 1 << kAdded1;
        QTest::newRow("a config file, its address as text")
            << QStringLiteral("file:///somewhere/two.conf") << QStringList{QStringLiteral("two.conf")} << 2 << kAdded2;
        QTest::newRow("two files, one not UTF-8")
            << QString() << QStringList{QStringLiteral("one.conf"), QStringLiteral("latin1.txt")} << 1 << kAdded1;
        QTest::newRow("only a file that is not UTF-8") << QString() << QStringList{QStringLiteral("latin1.txt")} << 0
                                                       << kReadFailed;
        QTest::newRow("only a file over 8 MiB") << QString() << QStringList{QStringLiteral("big.conf")} << 0 << kReadFailed;
        QTest::newRow("a remote address") << QString() << QStringList{QStringLiteral("https://127.0.0.1:9/sub.txt")} << 0
                                          << QString();
        QTest::newRow("a remote address with its text")
            << QStringLiteral("https://127.0.0.1:9/sub.txt") << QStringList{QStringLiteral("https://127.0.0.1:9/sub.txt")}
            << 0 << kNone;
        QTest::newRow("text that is no config") << QStringLiteral("hello") << QStringList{} << 0 << kNone;
    }
    void drops()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, files);
        QFETCH(int, stored);
        QFETCH(QString, toast);
        writeFile(m_dir, QStringLiteral("one.conf"), vless(QStringLiteral("10.0.0.1"), QStringLiteral("A")).toUtf8());
        writeFile(m_dir, QStringLiteral("two.conf"),
                  (vless(QStringLiteral("10.0.0.2")) + QStringLiteral("\r\n") + vless(QStringLiteral("10.0.0.3"))).toUtf8());
        writeFile(m_dir, QStringLiteral("latin1.txt"), QByteArray("vless://caf\xe9"));
        QByteArray big = vless(QStringLiteral("10.0.0.4")).toUtf8() + '\n';
        big += QByteArray(kMaxTextFileBytes, ' ');
        writeFile(m_dir, QStringLiteral("big.conf"), big);
        QList<QUrl> urls;
        for (const QString &f : std::as_const(files))
            urls << (f.startsWith(QLatin1String("http")) ? QUrl(f) : QUrl::fromLocalFile(m_dir + QLatin1Char('/') + f));

        Intake f(QStringLiteral("drops"));
        await(f.intake.handleDrop(text, urls));
        QCOMPARE(f.stored(), stored);
        QCOMPARE(f.toasts.size(), toast.isEmpty() ? 0 : 1);
        if (!toast.isEmpty())
            QCOMPARE(f.toasts.first().message, toast);
    }

    // The desktop's file picker: the chosen file's text, the file-read message, or nothing at all
    // when the dialog is cancelled; a second request while the dialog is open is ignored.
    void filePick()
    {
        writeFile(m_dir, QStringLiteral("ok.conf"), "vless://x");
        writeFile(m_dir, QStringLiteral("bad.conf"), "\xff\xfe");
        std::function<void(std::optional<QString>)> answer;
        int dialogs = 0;
        FilePick pick(nullptr, [&](std::function<void(std::optional<QString>)> done) {
            ++dialogs;
            answer = std::move(done);
        });
        QSignalSpy picked(&pick, &FilePick::textFilePicked);
        QSignalSpy failed(&pick, &FilePick::textFileFailed);
        QSignalSpy cancelled(&pick, &FilePick::pickCancelled);
        const auto total = [&] { return picked.size() + failed.size() + cancelled.size(); };

        pick.pickTextFile();
        QVERIFY(pick.picking());
        pick.pickTextFile();
        QCOMPARE(dialogs, 1);
        answer(std::nullopt);
        QVERIFY(!pick.picking());
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(total(), 1);

        pick.pickTextFile();
        answer(m_dir + QStringLiteral("/bad.conf"));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), kReadFailed);

        pick.pickTextFile();
        answer(m_dir + QStringLiteral("/ok.conf"));
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().first().toString(), QStringLiteral("vless://x"));
        QCOMPARE(total(), 3);
        QCOMPARE(dialogs, 3);
    }

    // The desktop entry passes the validator and registers exactly the schemes the parser reads.
    void desktopEntry()
    {
        const QString path = QStringLiteral(ZELVO_DESKTOP_ENTRY);
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {path});
        QVERIFY2(validate.waitForFinished(30000), "desktop-file-validate (desktop-file-utils) did not run");
        const QByteArray output = validate.readAllStandardOutput() + validate.readAllStandardError();
        QVERIFY2(validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0, output.constData());
        QVERIFY2(output.trimmed().isEmpty(), output.constData()); // not even a hint

        QStringList schemes;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY(lines.contains("Exec=zelvonet %u"));
        for (const QByteArray &line : lines) {
            if (!line.startsWith("MimeType="))
                continue;
            for (const QByteArray &type : line.mid(9).split(';')) {
                if (!type.isEmpty()) {
                    QVERIFY2(type.startsWith("x-scheme-handler/"), type.constData());
                    schemes << QString::fromUtf8(type.mid(17));
                }
            }
        }
        const QStringList expected{QStringLiteral("vless"), QStringLiteral("vmess"),     QStringLiteral("trojan"),
                                   QStringLiteral("ss"),    QStringLiteral("hysteria2"), QStringLiteral("hy2"),
                                   QStringLiteral("tuic"),  QStringLiteral("wireguard"), QStringLiteral("wg"),
                                   QStringLiteral("anytls")};
        QCOMPARE(schemes, expected);
        for (const QString &scheme : schemes)
            QVERIFY2(parser::linkType(QString(scheme + QStringLiteral("://x"))), qPrintable(scheme));
    }
};

QTEST_MAIN(TestLinkIntake)
#include "tst_LinkIntake.moc"
