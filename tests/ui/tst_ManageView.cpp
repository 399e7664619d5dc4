// The manage sheet without a window: what the clipboard is taken for, every way of adding with
// its message, the naming question, the subscription segment, and what closing the sheet does.

#include "ManageView.h"
#include "fixtures/TestHttpServer.h"
#include "library/ConfigsController.h"
#include "library/LibraryFixture.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace zelvo;
using namespace zelvo::test;

namespace {

// Drives ManageView through its public calls and observes it through its signals, its message and
// the stores behind it. make() builds a library fixture, a controller and a view for a test, with
// the clipboard replaced by a string and the ping by a stub; subscriptions are fetched from a
// local HTTP server. Imports and fetches may finish later, so the tests start an action and then
// wait with QTRY macros for the sheet to close or show a message. open() must come first, since it
// starts the session and looks at the clipboard.
const QString A = vless(QStringLiteral("10.9.0.1"), QStringLiteral("Alpha"));
const QString B = vless(QStringLiteral("10.9.0.2"), QStringLiteral("Beta"));
// A WireGuard file without a name comment: the importer names it after its server and the
// sheet asks (a share link always counts as named).
const QString Unnamed = QStringLiteral("[Interface]\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n"
                                       "Address = 10.0.0.2/32\n[Peer]\n"
                                       "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
                                       "Endpoint = 10.9.0.3:51820\nAllowedIPs = 0.0.0.0/0\n");

// Stands in for the real pinger so that no test connects to the made-up 10.9.0.x servers.
class NoPinger final : public ConfigPinger
{
public:
    // Reports "no answer" for each index before finishing, so a caller that counts results gets
    // one per text. Cancellation is ignored because nothing here takes time.
    QCoro::Task<> pingBatch(QStringList texts, OnResult onResult, ShouldCancel) override
    {
        for (int i = 0; i < texts.size(); ++i)
            onResult(i, std::nullopt);
        // Makes this function a coroutine; without it there would be no Task to return.
        co_return;
    }
    QCoro::Task<Result> pingOne(QString) override { co_return Result{std::nullopt, QStringLiteral("no")}; }
};

} // namespace

// Owns what a view only points to. The fixture and the controller are rebuilt by make() and
// dropped by cleanup() after each row, while the server lives for the whole run and its request
// count keeps growing across rows.
class TestManageView : public QObject
{
    Q_OBJECT

    std::unique_ptr<LibraryFixture> m_lib;
    // Declared before m_configs, which keeps a pointer to it: members are destroyed in reverse
    // order, so the controller goes first. The same holds for m_lib.
    NoPinger m_pinger;
    std::unique_ptr<ConfigsController> m_configs;
    QString m_clipboard;
    TestHttpServer m_server;

    // Replaces the fixture and the controller and returns a view wired to them. The view holds raw
    // pointers into both, so it must be gone before the next make() or cleanup(); the tests keep
    // it in a local variable for that reason.
    std::unique_ptr<ManageView> make(const QString &name)
    {
        // The controller was given raw pointers into the old fixture, so it has to go before m_lib
        // is replaced.
        m_configs.reset();
        m_lib = std::make_unique<LibraryFixture>(name);
        ConfigsController::Options o;
        // closingRefreshes() depends on this: the controller must still show no imported configs
        // until the sheet is closed.
        o.start = false;
        m_configs = std::make_unique<ConfigsController>(m_lib->storage.get(), m_lib->settings.get(),
                                                        m_lib->subscriptions.get(), m_lib->imported.get(),
                                                        &m_pinger, o);
        ManageView::Services s;
        s.imported = m_lib->imported.get();
        s.subscriptions = m_lib->subscriptions.get();
        s.configs = [c = m_configs.get()] { return c; };
        // Reads the member at the time of the call, so a test can set m_clipboard after make(), as
        // long as it does so before open().
        s.clipboardText = [this] { return m_clipboard; };
        return std::make_unique<ManageView>(s);
    }

    // Lists the names in the order of the store, so a comparison with a one-element list also
    // proves that nothing else was imported.
    QStringList importedRemarks() const
    {
        QStringList out;
        for (const CustomConfig &c : m_lib->imported->state())
            out << c.remark;
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Moves the standard paths to test locations, so the user's own data is not touched. It
        // has to happen before the first fixture is made.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_server.listen());
        // One subscription body with two links, one per line. The other path answers with status
        // 500 to trigger the fetch error.
        m_server.setReply("/sub", TestHttpServer::Reply::text((A + QLatin1Char('\n') + B).toUtf8()));
        m_server.setReply("/broken", TestHttpServer::Reply::text("", 500));
    }
    void cleanup()
    {
        // Same order as in make(): the controller before the stores it points to.
        m_configs.reset();
        m_lib.reset();
    }

    void clipboardKinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        // Leading blank lines must not hide the link; the text kept for adding is the trimmed one.
        QTest::newRow("blank line, then a vless link") << "\n  \n" + A << "config";
        QTest::newRow("hysteria2 through the hysteria prefix") << "hysteria2://pw@10.0.0.1:443" << "config";
        QTest::newRow("hysteria (first generation)") << "hysteria://10.0.0.1:443" << "config";
        QTest::newRow("hy2 is not recognised") << "hy2://pw@10.0.0.1:443" << "none";
        QTest::newRow("upper-case scheme") << "VLESS://x@h:1" << "config";
        QTest::newRow("https link") << "https://example.com/sub" << "sub";
        // The start of the text decides the kind, and the words after the link stay in clipText().
        QTest::newRow("http link then words") << "http://example.com/s more words" << "sub";
        QTest::newRow("wireguard INI") << "[Interface]\nPrivateKey = x\n[Peer]\nEndpoint = 1.2.3.4:51820" << "config";
        // An [Interface] section alone is not enough to be taken for a config.
        QTest::newRow("INI without a peer") << "[Interface]\nPrivateKey = x" << "none";
        QTest::newRow("plain text") << "hello there" << "none";
        QTest::newRow("empty") << "" << "none";
    }
    void clipboardKinds()
    {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        auto view = make(QStringLiteral("clip"));
        m_clipboard = text;
        // The kind is read straight after open() with no waiting, so the clipboard must be
        // classified before open() returns.
        view->open();
        QCOMPARE(view->clipKindName(), kind);
        QCOMPARE(view->clipText(), kind == QLatin1String("none") ? QString() : text.trimmed());
    }

    void preview_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        const QString x42(42, QLatin1Char('x'));
        QTest::newRow("42 shown whole") << x42 << x42;
        // The limit leaves the ellipsis out of the count: 43 characters in give 42 plus the
        // ellipsis.
        QTest::newRow("43 cut to 42 and an ellipsis") << x42 + "y" << x42 + QStringLiteral("…");
        // Characters, not UTF-16 units: an emoji at the cut stays whole.
        const QString emoji41 = QString(41, QLatin1Char('x')) + QStringLiteral("😀");
        // 41 letters and the emoji are 42 characters but 43 UTF-16 units. Cutting at 42 units
        // would leave half of a surrogate pair.
        QTest::newRow("emoji at the boundary") << emoji41 + "z" << emoji41 + QStringLiteral("…");
    }
    void preview()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        QCOMPARE(ManageView::previewOf(text), preview);
    }

    void additionsAndMessages_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // "" when it succeeded
        QTest::addColumn<bool>("closes");
        QTest::newRow("two pasted links: no question, closes") << "paste" << A + "\n" + B << "" << true;
        QTest::newRow("pasted nonsense") << "paste" << "nonsense" << "No valid config found" << false;
        QTest::newRow("scanned nonsense") << "scan" << "nonsense" << "No valid config found" << false;
        // Neither a message nor a close is expected: leaving the scanner without a code is not an
        // error.
        QTest::newRow("scanner left without a code") << "scan" << "  " << "" << false;
        QTest::newRow("file with two links") << "file" << A + "\n" + B << "" << true;
        QTest::newRow("file without configs") << "file" << "just words" << "No valid config found" << false;
        QTest::newRow("file unreadable") << "fileFailed" << "" << "Could not read the file" << false;
        QTest::newRow("manual link") << "manual" << A << "" << true;
        QTest::newRow("manual nothing") << "manual" << "vmess://%%%" << "No valid config found" << false;
        QTest::newRow("clipboard config") << "clip" << A + "\n" + B << "" << true;
        // The scheme alone makes this a config for the clipboard check, and only the import finds
        // it unusable. The same text typed by hand gives the general message instead.
        QTest::newRow("clipboard config that does not parse") << "clip" << "vmess://%%%" << "No valid config in the clipboard" << false;
    }
    void additionsAndMessages()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(bool, closes);
        auto view = make(QStringLiteral("add"));
        // Left empty for the other ways of adding, so the clipboard shortcut plays no part in
        // them.
        m_clipboard = how == QLatin1String("clip") ? text : QString();
        view->open();
        QSignalSpy close(view.get(), &ManageView::closeRequested);
        QSignalSpy asked(view.get(), &ManageView::nameRequested);
        if (how == QLatin1String("paste"))
            view->addConfigText(text);
        else if (how == QLatin1String("scan"))
            view->addScanned(text);
        else if (how == QLatin1String("file"))
            view->addFileText(text);
        else if (how == QLatin1String("fileFailed"))
            view->fileFailed();
        else if (how == QLatin1String("manual"))
            view->addManual(text);
        else
            view->addPasted();
        // Waits for either outcome: success gives 1 + 0, a failure 0 + 1. The checks below then
        // tell which it was. For the blank scan the expected sum is 0, so this holds at once.
        QTRY_COMPARE(close.count() + int(!view->message().isEmpty()), int(closes || !message.isEmpty()));
        QCOMPARE(close.count(), closes ? 1 : 0);
        QCOMPARE(view->message(), message);
        // Several configs at once, or a single share link, must not raise the naming question.
        QCOMPARE(asked.count(), 0);
        if (how == QLatin1String("clip") && !closes)
            QCOMPARE(view->clipKindName(), QStringLiteral("none")); // the shortcut goes away
    }

    // One config without a name: the user is asked; an answer renames it, a cancel keeps the
    // importer's name; either way the sheet closes.
    void namingQuestion_data()
    {
        QTest::addColumn<QString>("answer"); // "<cancel>" cancels
        QTest::addColumn<QString>("remark");
        QTest::newRow("answered") << "  Home server " << "Home server";
        QTest::newRow("cancelled") << "<cancel>" << "";
        QTest::newRow("answered blank") << "   " << "";
    }
    void namingQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(QString, remark);
        auto view = make(QStringLiteral("name"));
        view->open();
        QSignalSpy close(view.get(), &ManageView::closeRequested);
        QSignalSpy asked(view.get(), &ManageView::nameRequested);
        view->addConfigText(Unnamed);
        QTRY_COMPARE(asked.count(), 1);
        const QString suggested = asked.at(0).at(0).toString();
        // The suggestion is the host of the Endpoint line without its port.
        QCOMPARE(suggested, QStringLiteral("10.9.0.3"));
        // The sheet stays open until the question is answered or cancelled.
        QCOMPARE(close.count(), 0);
        if (answer == QLatin1String("<cancel>"))
            view->cancelName();
        else
            view->answerName(answer);
        QTRY_COMPARE(close.count(), 1);
        // An empty remark in the row means the importer's name is kept. "  Home server " is stored
        // trimmed, and an answer of only spaces counts as no answer.
        QCOMPARE(importedRemarks(), QStringList{remark.isEmpty() ? suggested : remark});
    }

    // The sheet dismissed while the question is open: nothing more happens to it.
    void closedWhileAsking()
    {
        auto view = make(QStringLiteral("gone"));
        view->open();
        QSignalSpy close(view.get(), &ManageView::closeRequested);
        QSignalSpy asked(view.get(), &ManageView::nameRequested);
        view->addConfigText(Unnamed);
        QTRY_COMPARE(asked.count(), 1);
        view->closed();
        view->answerName(QStringLiteral("late")); // no question is open any more
        QTest::qWait(50); // no event to await: the check is that nothing follows the answer
        QCOMPARE(close.count(), 0);
        // The config itself stays imported under the suggested name; only the late answer is
        // dropped.
        QCOMPARE(importedRemarks(), QStringList{asked.at(0).at(0).toString()});
    }

    void subscriptions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("storedName"); // "" when nothing is added
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name takes the default") << "  " << "/sub" << "Subscription" << "";
        QTest::newRow("named") << " Work " << "/sub" << "Work" << "";
        QTest::newRow("server error") << "x" << "/broken" << "" << "Could not fetch the subscription";
    }
    void subscriptions()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, storedName);
        QFETCH(QString, message);
        auto view = make(QStringLiteral("subs"));
        view->open();
        // Segment 2 is the subscription form.
        view->selectSegment(2);
        QSignalSpy close(view.get(), &ManageView::closeRequested);
        QSignalSpy busy(view.get(), &ManageView::busyChanged);
        const QString url = m_server.origin() + path;
        // The server is shared by the rows, so only the difference in its request count says
        // anything about this one.
        const int requestsBefore = m_server.requestCount();
        view->addSubscription(name, url);
        // Checked without waiting: busy must be set before addSubscription() returns, or the
        // second press below would start another fetch.
        QVERIFY(view->busy());
        view->addSubscription(name, url); // pressed again while busy: nothing
        // A finished fetch shows either as no longer busy or as a close request; the next line
        // then waits for exactly one of close and message.
        QTRY_VERIFY(!view->busy() || close.count() == 1);
        QTRY_COMPARE(close.count() + int(!view->message().isEmpty()), 1);
        QCOMPARE(m_server.requestCount() - requestsBefore, 1);
        QCOMPARE(view->message(), message);
        // A failed fetch must leave no subscription behind.
        QCOMPARE(m_lib->subscriptions->state().size(), storedName.isEmpty() ? 0 : 1);
        if (!storedName.isEmpty())
            QCOMPARE(m_lib->subscriptions->state().at(0).name, storedName);
        view->addSubscription(name, QStringLiteral("   ")); // a blank link: nothing at all
        QCOMPARE(m_server.requestCount() - requestsBefore, 1);
    }

    // The clipboard's subscription link: the subscription segment, the link filled in, added at
    // once under the name already typed in the form, or the default name.
    void pastedSubscription_data()
    {
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("storedName");
        QTest::newRow("no name typed") << "" << "Subscription";
        QTest::newRow("a name typed") << " Work " << "Work";
    }
    void pastedSubscription()
    {
        QFETCH(QString, typedName);
        QFETCH(QString, storedName);
        auto view = make(QStringLiteral("pasted-sub"));
        m_clipboard = m_server.origin() + QStringLiteral("/sub");
        view->open();
        QCOMPARE(view->clipKindName(), QStringLiteral("sub"));
        QSignalSpy filled(view.get(), &ManageView::subscriptionLinkFilled);
        QSignalSpy close(view.get(), &ManageView::closeRequested);
        // The lines up to the clipboard kind are checked without waiting, so the switch of
        // segment, the filled link and the withdrawn shortcut all happen inside this call. Only
        // the fetch and the close that follows come later.
        view->addPasted(typedName);
        QCOMPARE(view->segment(), 2);
        QCOMPARE(filled.count(), 1);
        QCOMPARE(filled.at(0).at(0).toString(), m_clipboard);
        QCOMPARE(view->clipKindName(), QStringLiteral("none"));
        QTRY_COMPARE(close.count(), 1);
        QCOMPARE(m_lib->subscriptions->state().size(), 1);
        // The typed name is trimmed, " Work " to "Work", just as when the form is submitted
        // directly.
        QCOMPARE(m_lib->subscriptions->state().at(0).name, storedName);
    }

    // Changing the segment clears a message; a new session starts clean.
    void messagesClear()
    {
        auto view = make(QStringLiteral("clear"));
        view->open();
        view->fileFailed();
        QCOMPARE(view->message(), QStringLiteral("Could not read the file"));
        view->selectSegment(1);
        QCOMPARE(view->message(), QString());
        // Sets the message again, so that its absence after the reopening is due to the new
        // session and not to the earlier change of segment.
        view->fileFailed();
        view->closed();
        view->open();
        QCOMPARE(view->message(), QString());
        // The segment was left at 1 above, so 0 here shows that open() or closed() resets it.
        QCOMPARE(view->segment(), 0);
    }

    // Closing: new subscriptions are fetched and pinged, new imported configs shown.
    void closingRefreshes()
    {
        auto view = make(QStringLiteral("close"));
        view->open();
        view->addConfigText(A + QLatin1Char('\n') + B);
        // The store must hold both configs before the sheet is closed, otherwise the next check
        // would pass merely because the import had not finished.
        QTRY_COMPARE(m_lib->imported->state().size(), 2);
        QCOMPARE(m_configs->state().importedConfigs.size(), 0);
        // Called by the test itself, as the owner of the sheet would: closeRequested only asks for
        // it. This call makes the controller pick up the two configs, which it did not show
        // before.
        view->closed();
        QTRY_COMPARE(m_configs->state().importedConfigs.size(), 2);
    }
};

// The view runs without a window, but the waits and the HTTP traffic need an event loop, which
// QCoreApplication provides.
QTEST_GUILESS_MAIN(TestManageView)
#include "tst_ManageView.moc"
