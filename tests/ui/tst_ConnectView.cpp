// The connect screen without a window: tabs, selection, taps on the orb and on configs through a
// scripted ad gate, toasts, the published selection; and the list models' change signals.

#include "ConfigListModel.h"
#include "ConnectView.h"
#include "engine/EngineLocator.h"
#include "l10n/Format.h"
#include "library/LibraryFixture.h"
#include "profiles/ConfigParser.h"
#include "tunnel/AdGate.h"

#include <QAbstractItemModelTester>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>
#include <QCoro/QCoroSignal>

using namespace zelvo;
using namespace zelvo::test;

namespace {

// Latencies from a table, answered at once; texts without an entry fail.
class TablePinger final : public ConfigPinger
{
public:
    // Keyed by the whole link text, name included, so the same server under another name counts as
    // a missing entry. make() leaves this table as it is; a test that wants latencies assigns its
    // own.
    QHash<QString, int> latency;
    // Calls onResult once per text, in index order and before the first suspension. The cancel
    // callback is left unnamed because there is no wait in which a cancel could arrive.
    QCoro::Task<> pingBatch(QStringList texts, OnResult onResult, ShouldCancel) override
    {
        for (int i = 0; i < texts.size(); ++i) {
            const auto it = latency.constFind(texts[i]);
            onResult(i, it == latency.constEnd() ? std::nullopt : std::optional<int>(*it));
        }
        // Makes this body a coroutine although it awaits nothing; without it the function would
        // have to return a Task object itself.
        co_return;
    }
    QCoro::Task<Result> pingOne(QString text) override
    {
        const auto it = latency.constFind(text);
        // The failure carries an error text, which a batch result has no room for.
        // pingOneToastsOnlyFailures expects this same text, passed through resolvePingError, in
        // the toast.
        if (it == latency.constEnd())
            co_return Result{std::nullopt, QStringLiteral("dial tcp: i/o timeout")};
        co_return Result{*it, std::nullopt};
    }
};

// Records what the screen asks of the ad gate. A connect can be held open until released.
struct ScriptedGate : QObject {
    Q_OBJECT
public:
    // One line per request in the order received; tests compare the whole list, so an extra call
    // fails as surely as a missing one.
    QStringList calls;
    // Read when a recorded call starts: setting it back to false does not free a call that is
    // already waiting, which takes released().
    bool hold = false;
    int finished = 0; // calls that have returned

    // The lambdas capture this gate, so it has to outlive the view they are given to. Each writes
    // a differently worded line, which is how a test tells a free connect, an ad connect, a switch
    // and a relabel apart.
    ConnectView::Actions actions()
    {
        ConnectView::Actions a;
        a.connectFree = [this](ConfigEntry e) { return record(QStringLiteral("free ") + e.remark); };
        // Logs "ads a1" for an ordinary config and "ads a1 free" for a free one, so a wrong isFree
        // flag shows up as a different line.
        a.connectWithAds = [this](ConfigEntry e, bool isFree) {
            return record(QStringLiteral("ads ") + e.remark + (isFree ? QStringLiteral(" free") : QString()));
        };
        // Does not go through record(): a disconnect is not held by the hold flag and does not
        // count in finished.
        a.disconnectWithAds = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("disconnect");
            co_return;
        };
        // No link counts as free here, which is why the orb messages expected below end in
        // isFree=false.
        a.isFreeUri = [](const QString &) { return false; };
        a.relabelActive = [this](const QString &remark, const QString &uri) {
            calls << QStringLiteral("relabel ") + remark + QLatin1Char(' ') + uri;
        };
        // Logs the link instead of the remark, because a switch after an edit is checked against
        // the exact edited link.
        a.switchTo = [this](ConfigEntry e) { return record(QStringLiteral("switch ") + e.uri); };
        a.copyText = [this](const QString &text) { calls << QStringLiteral("copy ") + text; };
        return a;
    }
    // The text is taken by value so that it is kept in the coroutine's frame; a reference to the
    // caller's temporary would dangle once the call is suspended.
    QCoro::Task<> record(QString call)
    {
        // Logged before the wait, so a held connect is visible to the test as soon as it was
        // requested.
        calls << call;
        if (hold)
            co_await qCoro(this, &ScriptedGate::released);
        // Counted after the wait, so a test can tell a connect that was asked for from one that
        // has returned.
        ++finished;
    }
Q_SIGNALS:
    // One emission resumes every call waiting at that moment; a call that starts waiting later
    // needs another one.
    void released();
};

// Builds the tunnel state handed to onRuntime(). An unset internet value means not known yet,
// which is different from false: the toast steps expect silence for the first and a notice for the
// second.
VpnRuntime runtime(VpnState status, std::optional<QString> activeUri = {}, std::optional<QString> error = {},
                   std::optional<bool> internet = {})
{
    VpnRuntime r;
    r.status = status;
    r.activeUri = activeUri;
    r.error = error;
    r.internetOk = internet;
    return r;
}

// The remark comes out of the link itself, so a config built here has the same name as one
// imported from that link.
PingedConfig config(const QString &uri, std::optional<qint64> ping = {}, bool pinging = false)
{
    return PingedConfig{ConfigEntry(ConfigEntry::remarkFromUri(uri), uri), ping, pinging};
}

// The id doubles as the name, and the configs keep the given order, on which the expected row
// numbers depend.
ConfigGroup group(const QString &id, const QList<PingedConfig> &configs)
{
    ConfigGroup g;
    g.id = id;
    g.name = id;
    for (const PingedConfig &c : configs)
        g.configs.append(c);
    return g;
}

// The signals of a model, one line each.
class Recorder
{
public:
    // The connections have no receiver object and capture this recorder, so it must be alive
    // whenever the model signals. Create it before the first change that is to be logged.
    explicit Recorder(QAbstractItemModel *m)
    {
        // Both ends are inclusive: "insert 0-4" stands for five rows.
        QObject::connect(m, &QAbstractItemModel::rowsInserted, [this](auto, int a, int b) { log << QStringLiteral("insert %1-%2").arg(a).arg(b); });
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, [this](auto, int a, int b) { log << QStringLiteral("remove %1-%2").arg(a).arg(b); });
        // The target is the row in front of which the block lands, in the numbering from before
        // the move. Taking row 4 to just before a footer at row 7 therefore reads "move 4-4 to 7",
        // although the row ends up at 6.
        QObject::connect(m, &QAbstractItemModel::rowsMoved, [this](auto, int a, int b, auto, int to) {
            log << QStringLiteral("move %1-%2 to %3").arg(a).arg(b).arg(to);
        });
        QObject::connect(m, &QAbstractItemModel::modelReset, [this] { log << QStringLiteral("reset"); });
        // Turns the role list into a word. The exact matches demand that nothing else was
        // announced, so a wider signal than necessary gets a different word and fails the test.
        // Latency means PingRole without RemarkRole; a list that fits no case, including Qt's
        // empty list for all roles, stays "all".
        QObject::connect(m, &QAbstractItemModel::dataChanged, [this](const QModelIndex &a, const QModelIndex &b, const QList<int> &roles) {
            QString what = QStringLiteral("all");
            if (roles == QList<int>{ConfigListModel::CardBusyRole})
                what = QStringLiteral("busy");
            else if (roles.contains(ConfigListModel::PingRole) && !roles.contains(ConfigListModel::RemarkRole))
                what = QStringLiteral("latency");
            else if (roles == QList<int>{ConfigListModel::SelectedRole})
                what = QStringLiteral("selected");
            else if (roles == QList<int>{ConfigListModel::FoldedRole})
                what = QStringLiteral("folded");
            else if (roles.contains(ConfigListModel::NameRole))
                what = QStringLiteral("header");
            log << QStringLiteral("data %1-%2 %3").arg(a.row()).arg(b.row()).arg(what);
        });
    }
    // Hands over the log and empties it, so each comparison covers just the signals since the
    // previous take().
    QStringList take()
    {
        QStringList out = log;
        log.clear();
        return out;
    }
    QStringList log;
};

// Each constant has a host of its own and hence counts as a separate server. The second argument
// comes back as the remark, for example "a1" in the gate's lines.
const QString A1 = vless(QStringLiteral("10.8.1.1"), QStringLiteral("a1"));
const QString A2 = vless(QStringLiteral("10.8.1.2"), QStringLiteral("a2"));
const QString A3 = vless(QStringLiteral("10.8.1.3"), QStringLiteral("a3"));
const QString B1 = vless(QStringLiteral("10.8.2.1"), QStringLiteral("b1"));
const QString B2 = vless(QStringLiteral("10.8.2.2"), QStringLiteral("b2"));
const QString B3 = vless(QStringLiteral("10.8.2.3"), QStringLiteral("b3"));
const QString C1 = vless(QStringLiteral("10.8.3.1"), QStringLiteral("c1"));

} // namespace

// Each private slot is a test, run once per row of its _data slot if it has one. make() builds a
// fresh controller and view for a test and resets the gate and the shared selection, which live as
// long as the test object; cleanup() takes the controller and the library down again.
class TestConnectView : public QObject
{
    Q_OBJECT

    std::unique_ptr<LibraryFixture> m_lib;
    // Declared before m_configs, which is given its address: members are destroyed in reverse
    // order, so the pinger outlives the controller.
    TablePinger m_pinger;
    // Holds plain pointers into m_lib, so it is released before the library in make(), in
    // cleanup() and by the member order.
    std::unique_ptr<ConfigsController> m_configs;
    // One record for the whole run; make() empties it so that a value from an earlier test cannot
    // pass for a publication of the current view.
    SelectedConnectState m_selected;
    ScriptedGate m_gate;

    // A library whose stored settings are `settings` and whose imported configs are `imported`.
    std::unique_ptr<ConnectView> make(const QString &name, const QStringList &imported = {},
                                      const QByteArray &settings = {}, bool keepLibrary = false)
    {
        // The old controller goes first because it points into the library that the next lines may
        // replace.
        m_configs.reset();
        if (!keepLibrary)
            m_lib = std::make_unique<LibraryFixture>(name);
        // Empty settings leave the library as the fixture created it. Otherwise the record is
        // written before open(), so that the settings are read with the stored values in place.
        // The text has to be valid JSON, since the parse result is dereferenced unchecked.
        if (!settings.isEmpty()) {
            m_lib->writeRecord(StorageKeys::settings, *parseJson(QString::fromUtf8(settings)));
            m_lib->open();
        }
        // One link per line. The import is awaited, so the configs are in the library before the
        // controller is built on it.
        if (!imported.isEmpty())
            await(m_lib->imported->importFromText(imported.join(QLatin1Char('\n'))));
        ConfigsController::Options o;
        // The controller is created with start off, and the refresh is run by hand below, at a
        // point where it can be awaited.
        o.start = false;
        m_configs = std::make_unique<ConfigsController>(m_lib->storage.get(), m_lib->settings.get(),
                                                        m_lib->subscriptions.get(), m_lib->imported.get(),
                                                        &m_pinger, o);
        // Finishing the refresh before the view exists gives mount() a filled list:
        // publishesTheSelection finds A1 selected as soon as make() returns.
        await(m_configs->softRefresh(false));
        // The gate is shared by all tests and data rows, so the calls, the hold flag and the
        // counter of the previous run are dropped before the new view gets its actions.
        m_gate.calls.clear();
        m_gate.hold = false;
        m_gate.finished = 0;
        m_selected.set(std::nullopt);
        ConnectView::Services s;
        s.configs = [c = m_configs.get()] { return c; };
        s.settings = m_lib->settings.get();
        s.subscriptions = m_lib->subscriptions.get();
        s.imported = m_lib->imported.get();
        s.selected = &m_selected;
        auto view = std::make_unique<ConnectView>(s, m_gate.actions());
        view->mount();
        return view;
    }

private Q_SLOTS:
    // Sends the standard paths to Qt's test locations for the whole process. It has to run before
    // any library is created, which initTestCase guarantees.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup()
    {
        // Store writes started by a test (a saved tab) finish before its library goes.
        const bool settled = !m_lib || m_lib->stores.settle();
        m_configs.reset();
        m_lib.reset();
        // Checked last because a failing QVERIFY returns at once: the controller and library have
        // been released by then and do not leak into the next test.
        QVERIFY(settled);
    }

    // The current tab at start and as the free tab comes and goes.
    void tabs_data()
    {
        // The stored number counts the free tab even while it is hidden: 0 is free, 1 subs, 2
        // imported. The position in the visible list is a different number, which is why the
        // columns give both name and position.
        QTest::addColumn<int>("saved");
        QTest::addColumn<bool>("manualChange");
        QTest::addColumn<QString>("before");   // current tab, then its position
        QTest::addColumn<QString>("afterFree"); // once free access arrives
        // The stored free tab is not there yet, so subs stands in; once free access arrives the
        // view goes to the tab that was stored.
        QTest::newRow("saved 0 without free tab") << 0 << false << "subs 0" << "free 0";
        // Stored 2 is shown at position 1 while two tabs exist, and at position 2 when the free
        // tab is put in front. The tab stays the same, its index moves.
        QTest::newRow("saved 2 without free tab") << 2 << false << "imported 1" << "imported 2";
        QTest::newRow("saved 1") << 1 << false << "subs 0" << "subs 1";
        QTest::newRow("out of range clamps to imported") << 7 << false << "imported 1" << "imported 2";
        // Same stored 0 as in the first row, but choosing a tab by hand outranks it: the view
        // stays on imported instead of jumping to free.
        QTest::newRow("a manual change cancels the switch to free") << 0 << true << "imported 1" << "imported 2";
    }
    void tabs()
    {
        QFETCH(int, saved);
        QFETCH(bool, manualChange);
        QFETCH(QString, before);
        QFETCH(QString, afterFree);
        auto view = make(QStringLiteral("tabs"), {},
                         QStringLiteral("{\"lastConnectTabIndex\":%1}").arg(saved).toUtf8());
        auto current = [&] { return view->currentTab() + QLatin1Char(' ') + QString::number(view->currentIndex()); };
        // selectTab() takes the visible position, so 1 is the imported tab here, not the stored
        // number for subs.
        if (manualChange)
            view->selectTab(1);
        QCOMPARE(current(), before);
        QCOMPARE(view->tabs(), (QStringList{"subs", "imported"}));
        // Created after the start-up and the manual choice, so it counts just the change caused by
        // free access.
        QSignalSpy tabs(view.get(), &ConnectView::tabsChanged);
        // Restores the same stored index along with the free access. In the manual row this also
        // shows that the index in the restored record does not pull the user off the chosen tab.
        QVERIFY(await(m_lib->settings->restore(*parseJson(QStringLiteral("{\"hasFreeAccess\":true,\"lastConnectTabIndex\":%1}").arg(saved)))));
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(view->tabs(), (QStringList{"free", "subs", "imported"}));
        QCOMPARE(current(), afterFree);
    }

    // Mounted before the stored settings are read (the start-up gate does not wait for them): the
    // stored tab is taken when they arrive, unless a tab was chosen in the meantime.
    void storedTabReadAfterMounting_data()
    {
        QTest::addColumn<bool>("chooseFirst");
        QTest::addColumn<QString>("current");
        // The stored 2 stands for imported, while the defaults open subs, so the two rows end on
        // different tabs and the result shows which source won.
        QTest::newRow("stored tab applies") << false << "imported";
        QTest::newRow("a tab chosen before the load stays") << true << "subs";
    }
    void storedTabReadAfterMounting()
    {
        QFETCH(bool, chooseFirst);
        QFETCH(QString, current);
        // Used for its side effects: it leaves a library with stored settings and a controller
        // behind. Its view is dropped, as the test mounts one of its own on settings that are
        // still unread.
        auto first = make(QStringLiteral("tab-late"), {A1}, QByteArrayLiteral("{\"lastConnectTabIndex\":2}"));
        first.reset();
        SettingsController late(m_lib->storage.get());
        // The precondition of the whole test: with settings already loaded, the view would take
        // the stored tab at mount and the late path would not run.
        QVERIFY(!late.isLoaded());
        ConnectView::Services s;
        s.configs = [c = m_configs.get()] { return c; };
        s.settings = &late;
        s.subscriptions = m_lib->subscriptions.get();
        s.imported = m_lib->imported.get();
        s.selected = &m_selected;
        ConnectView view(s, m_gate.actions());
        view.mount();
        QCOMPARE(view.currentTab(), QStringLiteral("subs")); // the defaults' tab
        // Goes away and back because a tap on the open tab is ignored. The view is on subs again,
        // but now by choice, and the stored tab must no longer replace it.
        if (chooseFirst) {
            view.selectTab(1);
            view.selectTab(0);
        }
        QVERIFY(await(late.loaded()));
        // Lets work queued by the load run before the tab is checked.
        QCoreApplication::processEvents();
        QCOMPARE(view.currentTab(), current);
        QCOMPARE(view.tabs(), (QStringList{"subs", "imported"}));
    }

    // A change of tab is saved, and the subscriptions tab refreshes the lists when it is entered;
    // a tap on the tab already open does neither.
    void selectingATabSavesItAndRefreshes()
    {
        auto view = make(QStringLiteral("tab-save"), {A1});
        // A refresh is seen through the controller's changed signal, so the number of publications
        // stands for the number of refreshes.
        QSignalSpy published(m_configs.get(), &ConfigsController::changed);
        QCOMPARE(view->currentTab(), QStringLiteral("subs"));
        view->selectTab(0); // already open
        view->selectTab(1);
        // The save is asynchronous, hence the retry. Position 1 is stored as 2, because the hidden
        // free tab keeps its number.
        QTRY_COMPARE(m_lib->settings->state().lastConnectTabIndex, 2);
        // Entering the imported tab publishes nothing; the refresh belongs to the subscriptions
        // tab.
        QCOMPARE(published.count(), 0);
        view->selectTab(1); // already open
        view->selectTab(0);
        QTRY_COMPARE(m_lib->settings->state().lastConnectTabIndex, 1);
        // A single publication, from entering subs. The tap on the open imported tab before it
        // added none.
        QTRY_COMPARE(published.count(), 1);
        view->selectTab(0); // already open
        view->selectTab(5); // outside the tabs: nothing
        QCOMPARE(view->currentTab(), QStringLiteral("subs"));
        QCOMPARE(published.count(), 1);
    }

    void ensureSelection_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QList<PingedConfig>>("configs");
        QTest::addColumn<QString>("expected");
        const QString edited = QStringLiteral("vless://11111111-2222-3333-4444-555555555555@10.8.1.2:443?security=none&type=tcp#renamed");
        // Guards the row named "same server after an edit": if the two links had different keys,
        // that row would be testing a vanished config instead.
        QVERIFY(connKey(edited) == connKey(A2));
        // The exact link wins even though A1 has a latency and A2 has none.
        QTest::newRow("exact") << A2 << QList<PingedConfig>{config(A1, 50), config(A2)} << A2;
        // The exact link is gone, but one with the same connection key is there: the selection
        // moves to the edited link and is not lost to A1, which has a latency.
        QTest::newRow("same server after an edit") << A2 << QList<PingedConfig>{config(A1, 50), config(edited)} << edited;
        // First in list order, not fastest: A2 with 80 is taken although A3 answers in 20.
        QTest::newRow("first with latency") << QString() << QList<PingedConfig>{config(A1), config(A2, 80), config(A3, 20)} << A2;
        // B1 matches neither by link nor by key, so the choice starts afresh: A1 has no latency
        // and is passed over for A3.
        QTest::newRow("gone: first with latency") << B1 << QList<PingedConfig>{config(A1), config(A3, 20)} << A3;
        QTest::newRow("first") << QString() << QList<PingedConfig>{config(A1), config(A2)} << A1;
        // With no configs left, the old selection is cleared instead of kept.
        QTest::newRow("none") << A1 << QList<PingedConfig>{} << QString();
    }
    void ensureSelection()
    {
        QFETCH(QString, before);
        QFETCH(QList<PingedConfig>, configs);
        QFETCH(QString, expected);
        auto view = make(QStringLiteral("selection"));
        QCOMPARE(view->selectedUri(), QString());
        if (!before.isEmpty())
            view->onConfigTap(before, false); // disconnected: selects only
        // The tap took a link that is in none of the lists, since the library is empty; matching
        // against the lists is left to ensureSelection().
        QCOMPARE(view->selectedUri(), before);
        // Built by hand and passed straight in, so the rules are tested without the controller
        // publishing anything.
        ConfigsState state;
        state.groups.append(group(QStringLiteral("sub_x"), configs));
        view->ensureSelection(state);
        QCOMPARE(view->selectedUri(), expected);
    }

    // The selection reaches the shared record after the screen has drawn, once per change.
    void publishesTheSelection()
    {
        auto view = make(QStringLiteral("publish"), {A1, A2});
        QCOMPARE(view->selectedUri(), A1);
        // Publishing is deferred, so a spy set up after mounting still catches the first value,
        // A1. Do not let the event loop run before this line.
        QSignalSpy changed(&m_selected, &SelectedConnectState::changed);
        QTRY_VERIFY(m_selected.value().has_value());
        QCOMPARE(m_selected.value()->uri, A1);
        QCOMPARE(m_selected.value()->remark, QStringLiteral("a1"));
        QVERIFY(!m_selected.value()->isFree);
        // Two taps on the same config before the event loop runs again must lead to one
        // publication.
        view->onConfigTap(A2, false);
        view->onConfigTap(A2, false);
        QTRY_COMPARE(m_selected.value()->uri, A2);
        QTest::qWait(20); // no event to await: a second publication would have come by now
        QCOMPARE(changed.count(), 2); // A1, then A2 once
        view->unmount();
        view->onConfigTap(A1, false);
        QTest::qWait(20); // no event to await: the check is that nothing is published
        QCOMPARE(m_selected.value()->uri, A2); // an unmounted screen publishes nothing
    }

    void taps_data()
    {
        // The selected config is A1 in every row and the tapped one A2; an empty cell means that
        // no call is expected.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("orb");       // calls after an orb tap
        QTest::addColumn<QString>("tapOther");  // calls after a tap on the other config
        // Has the server of A2 but another name, so the tunnel is already on the tapped server
        // without the links being equal.
        const QString sameServer = QStringLiteral("vless://11111111-2222-3333-4444-555555555555@10.8.1.2:443?security=none&type=tcp#x");
        // Without a tunnel the orb connects the selected config, while a tap on a config just
        // selects.
        QTest::newRow("disconnected") << int(VpnState::disconnected) << QString() << "ads a1" << "";
        QTest::newRow("error") << int(VpnState::error) << QString() << "ads a1" << "";
        // An attempt in progress counts like a connection: the orb ends it, and a tap on another
        // config connects to that one without a separate disconnect call.
        QTest::newRow("connecting") << int(VpnState::connecting) << A1 << "disconnect" << "ads a2";
        QTest::newRow("connected") << int(VpnState::connected) << A1 << "disconnect" << "ads a2";
        // The tunnel already uses this server, so the tap changes the selection and leaves the
        // connection alone.
        QTest::newRow("connected to the tapped server") << int(VpnState::connected) << sameServer << "disconnect" << "";
        // While the tunnel is going down neither tap starts anything, but the selection still
        // follows.
        QTest::newRow("disconnecting") << int(VpnState::disconnecting) << A1 << "" << "";
    }
    void taps()
    {
        QFETCH(int, status);
        QFETCH(QString, active);
        QFETCH(QString, orb);
        QFETCH(QString, tapOther);
        auto view = make(QStringLiteral("taps"), {A1, A2});
        view->onRuntime(runtime(VpnState(status), active.isEmpty() ? std::nullopt : std::optional<QString>(active)));
        // ignoreMessage also fails the test if the message does not come. It is therefore expected
        // just for the two states in which the orb starts a connect, and it checks the selected
        // name as well.
        if (status == int(VpnState::disconnected) || status == int(VpnState::error))
            QTest::ignoreMessage(QtDebugMsg, "[adgate] orb: selected=\"a1\" isFree=false");
        view->onOrbTap();
        QCOMPARE(m_gate.calls.join(QLatin1Char(',')), orb);
        m_gate.calls.clear();
        view->onConfigTap(A2, false);
        // Holds for each row: the tapped config becomes the selected one whatever the tunnel is
        // doing.
        QCOMPARE(view->selectedUri(), A2);
        QCOMPARE(m_gate.calls.join(QLatin1Char(',')), tapOther);
    }

    void orbWithoutConfigsDoesNothing()
    {
        auto view = make(QStringLiteral("orb-none"));
        // The tap gets as far as the log line with no config selected, and stops before the gate.
        QTest::ignoreMessage(QtDebugMsg, "[adgate] orb: selected=\"<none>\" isFree=false");
        view->onOrbTap();
        QCOMPARE(m_gate.calls, QStringList());
    }

    // A tap or pull while a connect is still being started starts no second one.
    void oneConnectAtATime()
    {
        auto view = make(QStringLiteral("one-connect"), {A1});
        // Keeps the first connect unfinished, so that the second tap falls into the time it is
        // running.
        m_gate.hold = true;
        QTest::ignoreMessage(QtDebugMsg, "[adgate] orb: selected=\"a1\" isFree=false");
        view->onOrbTap();
        // The ignored tap writes its line too, so each orb tap here needs its own expected
        // message.
        QTest::ignoreMessage(QtDebugMsg, "[adgate] orb: selected=\"a1\" isFree=false");
        view->onOrbTap();
        QCOMPARE(m_gate.calls, QStringList{"ads a1"});
        Q_EMIT m_gate.released();
        // Waits for the gate's call to return before tapping again; until then the view still
        // counts a connect as running.
        QTRY_COMPARE(m_gate.finished, 1);
        QTest::ignoreMessage(QtDebugMsg, "[adgate] orb: selected=\"a1\" isFree=false");
        view->onOrbTap(); // the first has finished (and failed: still disconnected)
        QCOMPARE(m_gate.calls, (QStringList{"ads a1", "ads a1"}));
        // Lets the second held connect go on, so that it is not left waiting in the gate when the
        // test ends.
        Q_EMIT m_gate.released();
    }

    void toasts()
    {
        auto view = make(QStringLiteral("toasts"), {A1});
        QSignalSpy toasts(view.get(), &ConnectView::toast);
        // The steps run in order on one view, and each result depends on the step before. A
        // repeated error or offline report is silent, a different error text speaks again, and
        // leaving the state makes the same notice due once more. The expected text joins the
        // toast's second and third arguments; empty means no toast.
        const std::pair<VpnRuntime, QString> steps[] = {
            {runtime(VpnState::error, {}, QStringLiteral("errSingboxNotFound")), "error 9000"},
            {runtime(VpnState::error, {}, QStringLiteral("errSingboxNotFound")), ""},
            {runtime(VpnState::error, {}, QStringLiteral("FATAL[0000] start service: boom")), "error 3200"},
            {runtime(VpnState::connecting), ""},
            {runtime(VpnState::connected, A1), ""},                          // internet not known yet
            {runtime(VpnState::connected, A1, {}, true), ""},
            {runtime(VpnState::connected, A1, {}, false), "wifi_off 3600"},
            {runtime(VpnState::connected, A1, {}, false), ""},
            {runtime(VpnState::disconnected), ""},
            {runtime(VpnState::connected, A1, {}, false), "wifi_off 3600"},
            {runtime(VpnState::error, {}, QStringLiteral("errSingboxNotFound")), "error 9000"},
        };
        int step = 0;
        for (const auto &[next, expected] : steps) {
            // Cleared before each step, not after, so the toast of the last step is still there
            // for the checks below the loop.
            toasts.clear();
            view->onRuntime(next);
            QStringList got;
            for (const QList<QVariant> &t : std::as_const(toasts))
                got << t.at(1).toString() + QLatin1Char(' ') + t.at(2).toString();
            // The message names the step, since one comparison in a loop would not tell which of
            // the eleven failed.
            QVERIFY2(got.join(QLatin1Char(',')) == expected, qPrintable(QStringLiteral("step %1: %2").arg(step).arg(got.join(','))));
            ++step;
        }
        // A missing engine: the fixed text, then where the app looked and what to install.
        const QString missing = toasts.last().at(0).toString();
        // Just the first line is the translated text; the lines after it carry the details checked
        // next.
        QCOMPARE(missing.section(QLatin1Char('\n'), 0, 0), Strings().t(QStringLiteral("errSingboxNotFound")));
        QVERIFY2(missing.contains(QStringLiteral("Install sing-box")), qPrintable(missing));
        QVERIFY2(missing.contains(singboxCandidates().constFirst()), qPrintable(missing));
        // An error without a translated text of its own is shown as it came, in the toast and in
        // the status text, while the pill keeps its general error label.
        view->onRuntime(runtime(VpnState::error, {}, QStringLiteral("FATAL[0000] start service: boom")));
        QCOMPARE(toasts.last().at(0).toString(), QStringLiteral("FATAL[0000] start service: boom"));
        QCOMPARE(view->statusText(), QStringLiteral("FATAL[0000] start service: boom"));
        QCOMPARE(view->pillLabel(), Strings().t(QStringLiteral("statusError")));
    }

    // The group menu acts on the subscription behind the group, and ignores a group whose
    // subscription is gone.
    void groupMenu()
    {
        // Creates the library that the records are written into. The view is made again below,
        // once the subscriptions are stored.
        auto view = make(QStringLiteral("group-menu"));
        OJson items = OJson::array();
        for (const char *id : {"a", "b"}) {
            Subscription s;
            s.id = QString::fromLatin1(id);
            s.name = s.id;
            s.url = QStringLiteral("http://127.0.0.1:1/") + s.id;
            // The letter picks the last part of the host: 'a' gives 1 and 'b' gives 2, so the two
            // subscriptions do not share a server.
            s.configUris = {vless(QStringLiteral("10.8.4.%1").arg(id[0] - 'a' + 1))};
            items.push_back(s.toJson());
        }
        OJson record = OJson::object();
        record["items"] = items;
        // Written first and opened after, so that the subscriptions are read back from the store
        // as at a normal start.
        m_lib->writeRecord(StorageKeys::subscriptions, record);
        m_lib->open();
        // keepLibrary is needed here: a new fixture would discard the two subscriptions just
        // stored.
        view = make(QStringLiteral("group-menu"), {}, {}, /*keepLibrary*/ true);
        // A card's id is "sub_" plus the subscription's id; groupMenu() is given the card's id and
        // has to find the subscription from it.
        QCOMPARE(view->subsModel()->cardIds(), (QStringList{"sub_a", "sub_b"}));
        // Comes first, so that if the unknown id hit some other subscription, the final list would
        // not be just sub_b.
        view->groupMenu(QStringLiteral("sub_gone"), QStringLiteral("delete"));
        view->groupMenu(QStringLiteral("sub_a"), QStringLiteral("delete"));
        QTRY_COMPARE(view->subsModel()->cardIds(), QStringList{"sub_b"});
        QCOMPARE(m_lib->subscriptions->state().size(), 1);
        // A reorder from outside the list is ignored.
        view->reorderGroups(5, 0);
        // One card is left, so position 5 does not exist and the order must stay untouched.
        QCOMPARE(view->subsModel()->cardIds(), QStringList{"sub_b"});
    }

    void pingOneToastsOnlyFailures()
    {
        auto view = make(QStringLiteral("ping-one"), {A1, A2});
        // A1 answers and A2, having no entry, fails. Both outcomes come from this one table.
        m_pinger.latency = {{A1, 120}};
        QSignalSpy toasts(view.get(), &ConnectView::toast);
        view->pingOneWithToast(QStringLiteral("imported"), A1);
        QTRY_COMPARE(m_configs->state().importedConfigs.at(0).ping, std::optional<qint64>(120));
        view->pingOneWithToast(QStringLiteral("imported"), A2);
        // The count covers both pings, so exactly one toast also proves that the success of A1 was
        // silent.
        QTRY_COMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), resolvePingError(Strings(), QStringLiteral("dial tcp: i/o timeout")));
        QCOMPARE(toasts.at(0).at(2).toInt(), 3000);
    }

    // The subscriptions list follows a scripted sequence of publications with the narrowest
    // signals: one row per latency, inserts, removes and moves for cards, a reset only for a sort.
    void subscriptionModelSignals()
    {
        ConfigListModel model(ConfigListModel::Source::subscriptions);
        // Checks the model's consistency on each signal, such as row counts that match the
        // announced inserts, and reports a breach as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Recorder rec(&model);
        const QString a = QStringLiteral("sub_a"), b = QStringLiteral("sub_b"), c = QStringLiteral("sub_c");
        ConfigsState s;
        s.groups = {group(a, {config(A1), config(A2), config(A3)}), group(b, {config(B1), config(B2), config(B3)})};
        // Change s first, then publish: the notice says where to look and s holds the new content.
        // The result is what the model signalled for this one step.
        auto publish = [&](const ConfigsChange &change) {
            model.apply(s, change);
            return rec.take();
        };
        // Replaces the configs of the second group, so b must be at index 1 when it is called.
        // That holds again after the swap below puts c first.
        auto setB = [&](const QList<PingedConfig> &configs) {
            ConfigList list;
            for (const PingedConfig &p : configs)
                list.append(p);
            s.groups[1].configs = list;
        };
        const auto groups = ConfigsChange::of(ConfigsChange::groups);
        // Rows: a header 0, a1..a3 1-3, footer 4; b header 5, b1..b3 6-8, footer 9.
        QCOMPARE(publish(groups), (QStringList{"insert 0-4", "insert 5-9"}));
        QCOMPARE(model.rowCount(), 10);

        // A2 is at index 1 of its card and at row 2 of the model, as the header takes row 0. The
        // header is signalled too because its busy mark depends on the configs below it.
        s.groups[0].configs[1].pinging = true;
        QCOMPARE(publish(ConfigsChange::ofConfig(a, 1)), (QStringList{"data 2-2 latency", "data 0-0 busy"}));
        QVERIFY(model.busy());
        // A whole new entry with a latency of 300 and no pinging flag, so the result and the end
        // of the busy state arrive in one notice.
        s.groups[0].configs[1] = config(A2, 300);
        QCOMPARE(publish(ConfigsChange::ofConfig(a, 1)), (QStringList{"data 2-2 latency", "data 0-0 busy"}));
        QCOMPARE(model.data(model.index(2), ConfigListModel::PingRole).toInt(), 300);
        QCOMPARE(model.data(model.index(2), ConfigListModel::PingColorRole).toString(), QStringLiteral("pingGood"));
        QVERIFY(!model.busy());
        // Other lists' notices are not this model's.
        QCOMPARE(publish(ConfigsChange::ofConfig(QStringLiteral("imported"), 0)), QStringList());
        QCOMPARE(publish(ConfigsChange::of(ConfigsChange::imported | ConfigsChange::flags)), QStringList());

        s.groups.append(group(c, {config(C1)}));
        // Three rows for a card with one config: header, config, footer.
        QCOMPARE(publish(groups), QStringList{"insert 10-12"});
        s.groups.removeFirst();
        QCOMPARE(publish(groups), QStringList{"remove 0-4"});
        // b 0-4, c 5-7; reordered: c 0-2, b header 3, b1..b3 4-6, footer 7.
        s.groups = {s.groups[1], s.groups[0]};
        QCOMPARE(publish(groups), QStringList{"move 5-7 to 0"});
        QCOMPARE(model.cardIds(), (QStringList{c, b}));
        setB({config(B1), config(A1), config(B2), config(B3), config(A2)});
        // The second row number counts the first insert: A1 goes in at 5, which pushes B2 and B3
        // to 6 and 7, and A2 follows at 8. The header is refreshed because the card's content
        // changed.
        QCOMPARE(publish(groups), (QStringList{"insert 5-5", "insert 8-8", "data 3-3 header"}));
        setB({config(B1), config(B2), config(B3)});
        // Removed from the bottom up, so taking out row 8 does not shift row 5.
        QCOMPARE(publish(groups), (QStringList{"remove 8-8", "remove 5-5", "data 3-3 header"}));
        // One config moved by the user is a move; a new order of all of them (a sort) a reset.
        setB({config(B2), config(B3), config(B1)});
        // B1 leaves row 4 and lands in front of the footer at row 7; the two configs it passes are
        // not signalled.
        QCOMPARE(publish(groups), QStringList{"move 4-4 to 7"});
        // The order was B2, B3, B1 and is now reversed, which no single move can produce. The new
        // latencies travel with the reset and need no signal of their own.
        setB({config(B1, 5), config(B3, 10), config(B2, 20)});
        QCOMPARE(publish(groups), QStringList{"reset"});
        QCOMPARE(model.data(model.index(6), ConfigListModel::UriRole).toString(), B2);
        // Folding removes the rows and keeps the header; notices for a folded card change no row.
        model.toggleFolded(b);
        // Only the configs at 4-6 go; the footer stays and moves up to row 4.
        QCOMPARE(rec.take(), (QStringList{"remove 4-6", "data 3-3 folded"}));
        s.groups[1].configs[0].pinging = true;
        QCOMPARE(publish(ConfigsChange::ofConfig(b, 0)), QStringList{"data 3-3 busy"});
        model.toggleFolded(b);
        QCOMPARE(rec.take(), (QStringList{"insert 4-6", "data 3-3 folded"}));
        // The flag was set while the card was folded and no row could show it. The rows inserted
        // on unfolding are read from the current state, so it is there.
        QCOMPARE(model.data(model.index(4), ConfigListModel::PingingRole).toBool(), true);
        // The selection marks one row and unmarks the previous one.
        model.setSelectedUri(B1);
        QCOMPARE(rec.take(), QStringList{"data 4-4 selected"});
        model.setSelectedUri(C1);
        // C1 is at row 1 and B1 at row 4. The newly selected row is signalled before the one that
        // loses the mark.
        QCOMPARE(rec.take(), (QStringList{"data 1-1 selected", "data 4-4 selected"}));
        QCOMPARE(model.data(model.index(1), ConfigListModel::SelectedRole).toBool(), true);
        // Everything gone.
        s.groups.clear();
        // Whole cards, last one first, so the numbers of the card above stay valid.
        QCOMPARE(publish(groups), (QStringList{"remove 3-7", "remove 0-2"}));
        QCOMPARE(model.rowCount(), 0);
    }

    // Imported and free lists are one card each, present only when they hold configs.
    void singleCardModels()
    {
        ConfigListModel imported(ConfigListModel::Source::imported);
        QAbstractItemModelTester tester(&imported, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Recorder rec(&imported);
        ConfigsState s;
        const auto change = ConfigsChange::of(ConfigsChange::imported);
        // An empty list makes no card at all, not even a header and footer.
        imported.apply(s, change);
        QCOMPARE(rec.take(), QStringList());
        for (const PingedConfig &p : {config(A1), config(A2), config(A3)})
            s.importedConfigs.append(p);
        imported.apply(s, change);
        QCOMPARE(rec.take(), QStringList{"insert 0-4"});
        // A user reorder moves one config: the remaining ones keep their order.
        s.importedConfigs = ConfigList();
        for (const PingedConfig &p : {config(A2), config(A3), config(A1)})
            s.importedConfigs.append(p);
        imported.apply(s, change);
        // A1 moves from row 1 to just before the footer at row 4; A2 and A3 slide up without a
        // signal.
        QCOMPARE(rec.take(), QStringList{"move 1-1 to 4"});
        QCOMPARE(imported.data(imported.index(1), ConfigListModel::UriRole).toString(), A2);
        QCOMPARE(imported.data(imported.index(1), ConfigListModel::TypeLabelRole).toString(), QStringLiteral("VLESS"));
        // The host is a line of its own: with no right-to-left character it needs no isolate.
        QCOMPARE(imported.data(imported.index(1), ConfigListModel::HostRole).toString(),
                 QStringLiteral("10.***.***.2"));
        QCOMPARE(imported.data(imported.index(0), ConfigListModel::KindRole).toInt(), int(ConfigListModel::Header));
        QCOMPARE(imported.data(imported.index(4), ConfigListModel::KindRole).toInt(), int(ConfigListModel::Footer));
        // The view reuses a row of one kind for another and reads the old kind's roles until it
        // has switched: a card's top and bottom answer every config role with a value of the
        // role's type (an invalid value reaches QML as undefined, which a typed property refuses).
        for (int role = ConfigListModel::RemarkRole; role <= ConfigListModel::IndexInCardRole; ++role) {
            // Row 1 is a config and sets the type each role must have. The loop steps through the
            // role numbers, so config roles have to stay in one unbroken range between the two
            // named ends.
            const QVariant onConfig = imported.data(imported.index(1), role);
            for (int row : {0, 4}) {
                const QVariant other = imported.data(imported.index(row), role);
                QVERIFY2(other.isValid() && other.metaType() == onConfig.metaType(),
                         qPrintable(QStringLiteral("role %1 on row %2").arg(role).arg(row)));
            }
        }
        s.importedConfigs = ConfigList();
        imported.apply(s, change);
        // Header and footer go together with the last config.
        QCOMPARE(rec.take(), QStringList{"remove 0-4"});
    }

    // --- the action sheet and edits ----------------------------------------------------------

    void actionEntries_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QStringList>("entries");
        // A free row offers no entry that would show or change its link.
        QTest::newRow("free row") << "free" << false << QStringList{"connect", "ping"};
        QTest::newRow("imported row") << "imported" << false
                                      << QStringList{"connect", "ping", "copy", "qr", "edit", "delete"};
        // Connected to this row's server, so the first entry turns into its opposite; the others
        // keep their order.
        QTest::newRow("imported row connected") << "imported" << true
                                                << QStringList{"disconnect", "ping", "copy", "qr", "edit", "delete"};
        // Like an imported row but without delete.
        QTest::newRow("subscription row") << "sub" << false << QStringList{"connect", "ping", "copy", "qr", "edit"};
        // A hint takes the place of connect and ping, since the row carries information and not a
        // server to use.
        QTest::newRow("information row of a subscription") << "info" << false << QStringList{"hint", "copy", "qr", "edit"};
    }
    void actionEntries()
    {
        QFETCH(QString, kind);
        QFETCH(bool, connected);
        QFETCH(QStringList, entries);
        auto view = make(QStringLiteral("entries"), {A1});
        // The information row is passed with the same arguments as a plain subscription row apart
        // from this link, so the view has to recognise it from the link alone.
        const QString uri = kind == QLatin1String("info") ? QStringLiteral("vless://00000000-0000-0000-0000-000000000000@0.0.0.0:1?type=tcp#Expires%202030")
                                                         : A1;
        // A1 is given as the active link even when disconnected: the row must then still offer
        // connect, so the state decides and not the link by itself.
        view->onRuntime(runtime(connected ? VpnState::connected : VpnState::disconnected, A1));
        QSignalSpy sheet(view.get(), &ConnectView::actionSheetRequested);
        const bool free = kind == QLatin1String("free");
        const bool imported = kind == QLatin1String("imported");
        view->configActionSheet(uri, QStringLiteral("x"), free,
                                free ? QStringLiteral("free") : (imported ? QStringLiteral("imported") : QStringLiteral("sub_1")),
                                imported);
        QCOMPARE(sheet.count(), 1);
        QStringList ids;
        // Ids are gathered in the order of the sheet, so a change of order fails the test just as
        // a missing entry does.
        for (const QVariant &e : sheet.at(0).at(0).toMap().value(QStringLiteral("entries")).toList())
            ids << e.toMap().value(QStringLiteral("id")).toString();
        QCOMPARE(ids, entries);
    }

    // Connect from the sheet over every tunnel state, on the active server or another one.
    void actionConnect_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("calls");
        // Another name on the server of A1: the action has to compare servers, not link texts, to
        // see that this row is the active one.
        const QString sameServer = vless(QStringLiteral("10.8.1.1"), QStringLiteral("other-name"));
        QTest::newRow("connected, this server: disconnects") << int(VpnState::connected) << A1 << QStringList{"disconnect"};
        QTest::newRow("connected, same server other link: disconnects") << int(VpnState::connected) << sameServer
                                                                         << QStringList{"disconnect"};
        // One ad connect to the new server, with no disconnect call before it.
        QTest::newRow("connected, another server: switches") << int(VpnState::connected) << B1 << QStringList{"ads b1"};
        QTest::newRow("connecting, another server: switches") << int(VpnState::connecting) << B1 << QStringList{"ads b1"};
        QTest::newRow("disconnected: selects and connects") << int(VpnState::disconnected) << B1 << QStringList{"ads b1"};
        QTest::newRow("after an error: selects and connects") << int(VpnState::error) << B1 << QStringList{"ads b1"};
    }
    void actionConnect()
    {
        QFETCH(int, state);
        QFETCH(QString, row);
        QFETCH(QStringList, calls);
        auto view = make(QStringLiteral("action-connect"), {A1, B1, vless(QStringLiteral("10.8.1.1"), QStringLiteral("other-name"))});
        // A1 is passed as the active link in each row, including the disconnected and error
        // states, where it must not make the action a disconnect.
        view->onRuntime(runtime(VpnState(state), A1));
        const QVariantMap map{{"uri", row}, {"remark", ConfigEntry::remarkFromUri(row)}, {"free", false},
                              {"groupId", "imported"}, {"imported", true}};
        view->runAction(QStringLiteral("connect"), map);
        QTRY_COMPARE(m_gate.calls, calls);
        // The selection is left unchecked where the action disconnects; in the other rows the
        // chosen config must also have become the selected one.
        if (VpnState(state) != VpnState::connected || connKey(row) != connKey(A1))
            QCOMPARE(view->selectedUri(), row);
    }

    // An edit of the active config: a new name on the same server relabels the running tunnel, a
    // new address moves it; the selection follows the edited link either way.
    void editActiveImported_data()
    {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("call");
        // Differs from A1 in name alone, while the next link keeps the name and changes the host,
        // so each row triggers exactly one of the two reactions.
        const QString renamed = vless(QStringLiteral("10.8.1.1"), QStringLiteral("Renamed"));
        const QString moved = vless(QStringLiteral("10.8.9.9"), QStringLiteral("a1"));
        QTest::newRow("same server: relabel") << renamed << QStringLiteral("relabel Renamed ") + renamed;
        QTest::newRow("other server: switch") << moved << QStringLiteral("switch ") + moved;
    }
    void editActiveImported()
    {
        QFETCH(QString, edited);
        QFETCH(QString, call);
        auto view = make(QStringLiteral("edit-active"), {A1, B1});
        // Tapped before the tunnel is reported as connected, so this is a plain selection and not
        // a reconnect.
        view->onConfigTap(A1, false);
        view->onRuntime(runtime(VpnState::connected, A1));
        m_gate.calls.clear();
        // The last argument, a separate name, is empty. The name "Renamed" in the expected relabel
        // call therefore comes from the edited link.
        view->saveImportedEdit(A1, QStringLiteral("a1"), edited, QString());
        QTRY_COMPARE(m_gate.calls, QStringList{call});
        QTRY_COMPARE(m_lib->imported->state().at(0).uri, edited);
        // Without this the selection would still hold the old link, which is no longer in the
        // list.
        QCOMPARE(view->selectedUri(), edited);
    }

    void deleteAndEditsOfGoneRecords()
    {
        auto view = make(QStringLiteral("delete"), {A1, B1});
        // Delete: at once, without a question, and the list follows.
        view->runAction(QStringLiteral("delete"), {{"uri", A1}, {"imported", true}, {"groupId", "imported"}});
        QTRY_COMPARE(m_lib->imported->state().size(), 1);
        QCOMPARE(m_lib->imported->state().at(0).uri, B1);
        // The library changes first and the controller's list follows on its own, so both are
        // waited for.
        QTRY_COMPARE(m_configs->state().importedConfigs.size(), 1);
        // The deleted record's editor saves afterwards: nothing changes, nothing is added.
        view->saveImportedEdit(A1, QStringLiteral("a1"), C1, QStringLiteral("New"));
        // Watches that asking to edit the deleted config opens no editor.
        QSignalSpy editor(view.get(), &ConnectView::editorRequested);
        view->runAction(QStringLiteral("edit"), {{"uri", A1}, {"imported", true}, {"groupId", "imported"}});
        view->saveSubConfigEdit(QStringLiteral("sub_missing"), A1, C1);
        view->saveSubscriptionEdit(QStringLiteral("missing"), QStringLiteral("n"), QStringLiteral("https://x/"));
        QTest::qWait(50); // no event to await: the check is that nothing changes
        QCOMPARE(editor.count(), 0);
        QCOMPARE(m_lib->imported->state().size(), 1);
        QCOMPARE(m_lib->imported->state().at(0).uri, B1);
        // Edits of missing records must not reach the tunnel either, neither as a relabel nor as a
        // switch.
        QCOMPARE(m_gate.calls, QStringList());
        // Emptied fields never blank a record.
        view->saveImportedEdit(B1, QStringLiteral("b1"), QStringLiteral("  "), QString());
        QTest::qWait(50); // no event to await: the check is that nothing changes
        // The link was given as spaces and the name as empty; both keep their former values.
        QCOMPARE(m_lib->imported->state().at(0).uri, B1);
        QCOMPARE(m_lib->imported->state().at(0).remark, QStringLiteral("b1"));
    }

    void copyAndQr()
    {
        auto view = make(QStringLiteral("copy"), {A1});
        QSignalSpy toast(view.get(), &ConnectView::toast);
        QSignalSpy qr(view.get(), &ConnectView::qrRequested);
        view->runAction(QStringLiteral("copy"), {{"uri", A1}, {"remark", "a1"}});
        // The copy goes through the gate's copyText with the full link, not the remark, so the
        // test leaves the real clipboard alone.
        QCOMPARE(m_gate.calls, QStringList{"copy " + A1});
        QCOMPARE(toast.count(), 1);
        QCOMPARE(toast.at(0).at(0).toString(), QStringLiteral("Copied"));
        view->runAction(QStringLiteral("qr"), {{"uri", A1}, {"remark", "a1"}});
        QCOMPARE(qr.count(), 1);
        QCOMPARE(qr.at(0).at(0).toString(), A1);
    }
};

// The include below it is required because classes with Q_OBJECT are defined in this source file
// itself; without it their signal and slot code would be missing at link time.
QTEST_MAIN(TestConnectView)
#include "tst_ConnectView.moc"
