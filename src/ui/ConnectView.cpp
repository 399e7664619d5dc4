/*
 * Turns changes in the config lists, tunnel updates and taps into tabs, a selection, connect calls
 * and toasts. mount() obtains the configs controller, whose changes reach onConfigs(): it feeds
 * the three list models and, while mounted, goes on to syncTabs() and ensureSelection(). Selection
 * changes go through setSelectedUri(), which resolves the config and queues one write to the
 * shared record. onRuntime() stores the tunnel state that the tap handlers read to choose between
 * connecting, switching and disconnecting. The coroutines hold a copy of m_alive and test it after
 * waiting, because the view may be destroyed meanwhile.
 */
#include "ConnectView.h"

#include "engine/EngineLocator.h"
#include "l10n/Format.h"
#include "l10n/LocaleProviders.h"
#include "library/ImportedConfigs.h"
#include "library/Subscriptions.h"
#include "profiles/ConfigParser.h"
#include "storage/SettingsController.h"
#include "tunnel/AdGate.h"
#include "util/Log.h"

#include <QTimer>
#include <algorithm>

namespace zelvo {

namespace {

// These names identify the tabs towards QML, while settings store the index 0, 1 or 2 that
// tabName() and tabIndex() map to them. Reordering that mapping would make an index already stored
// open a different tab.
const QString kFree = QStringLiteral("free");
const QString kSubs = QStringLiteral("subs");
const QString kImported = QStringLiteral("imported");

QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

// The three models are children of this object, so Qt deletes them with it. Services and actions
// may be left unset; the methods test each one before using it.
ConnectView::ConnectView(Services services, Actions actions, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_actions(std::move(actions))
    , m_free(new ConfigListModel(ConfigListModel::Source::free, this))
    , m_subs(new ConfigListModel(ConfigListModel::Source::subscriptions, this))
    , m_imported(new ConfigListModel(ConfigListModel::Source::imported, this))
{
    // The status texts are in the current language: a switch re-reads them.
    if (m_services.strings)
        connect(m_services.strings, &StringsState::changed, this, &ConnectView::runtimeChanged);
}

// Coroutines still waiting share this flag through their own copy of the pointer, so they can read
// it after the members are gone and stop before touching them.
ConnectView::~ConnectView() { *m_alive = false; }

// Takes the stored index, not a position in the visible strip. Out-of-range values are clamped: -1
// gives "free" and 7 gives "imported".
QString ConnectView::tabName(int tabIndex)
{
    switch (std::clamp(tabIndex, 0, 2)) {
    case 0:
        return kFree;
    case 1:
        return kSubs;
    default:
        return kImported;
    }
}

// The inverse of tabName(); a name that is neither "free" nor "subs" counts as 2.
int ConnectView::tabIndex(const QString &name)
{
    return name == kFree ? 0 : (name == kSubs ? 1 : 2);
}

// Without a strings service the texts come from a default-constructed Strings, so callers need no
// check of their own.
QString ConnectView::t(const char *key) const
{
    const QString k = QString::fromLatin1(key);
    return m_services.strings ? m_services.strings->t(k) : Strings().t(k);
}

bool ConnectView::hasFreeAccess() const
{
    return m_services.settings && m_services.settings->state().hasFreeAccess;
}

// --- mounting ----------------------------------------------------------------------------------

void ConnectView::mount()
{
    // A repeated mount() without unmount() in between must not reset the current tab.
    if (m_mounted)
        return;
    m_mounted = true;
    // The stored value is clamped before use, and missing settings count as 0.
    m_savedIndex = std::clamp(m_services.settings ? m_services.settings->state().lastConnectTabIndex : 0, 0, 2);
    m_current = tabName(m_savedIndex);
    // The free tab may not be visible yet, because it needs free configs or free access. This flag
    // remembers that it is still wanted, so syncTabs() can open it once it appears.
    m_pendingFree = m_savedIndex == 0;
    // An empty list makes syncTabs() start from m_savedIndex and emit its signals even if the same
    // tabs were shown before unmounting.
    m_tabs.clear();
    m_lastFreeAccess = hasFreeAccess();
    if (m_services.settings) {
        // Only a change of the free-access flag changes the tabs.
        connect(m_services.settings, &SettingsController::stateChanged, this, [this] {
            const bool access = hasFreeAccess();
            if (access == m_lastFreeAccess || !m_configs)
                return;
            m_lastFreeAccess = access;
            syncTabs(m_configs->state());
        });
    }
    // The controller is requested once and kept across unmount(), so a later mount() neither
    // creates another nor connects to it twice.
    if (!m_configs && m_services.configs) {
        m_configs = m_services.configs();
        if (m_configs)
            connect(m_configs, &ConfigsController::changed, this, &ConnectView::onConfigs);
    }
    // Whatever the controller already holds was announced before this view listened, so one change
    // naming all the lists brings models, flags, tabs and selection up to date. It has to come
    // after m_mounted is set, or onConfigs() would stop before the tabs.
    onConfigs(ConfigsChange::of(ConfigsChange::groups | ConfigsChange::imported | ConfigsChange::free |
                                ConfigsChange::flags));
    if (!m_restored)
        waitRestored();
    if (m_services.settings && !m_services.settings->isLoaded())
        waitSettings();
}

// Mounted before the stored settings were read (the start-up gate does not wait for them): the
// stored tab is taken when they arrive, unless the user has chosen a tab by then.
QCoro::Task<> ConnectView::waitSettings()
{
    const auto alive = m_alive;
    SettingsController *settings = m_services.settings;
    co_await settings->loaded();
    // The alive flag is tested first: if it is false, the members named after it no longer exist.
    if (!*alive || m_tabChosen || !m_mounted)
        co_return;
    const int saved = std::clamp(settings->state().lastConnectTabIndex, 0, 2);
    if (saved == m_savedIndex)
        co_return;
    m_savedIndex = saved;
    m_pendingFree = saved == 0;
    // Clearing the tabs makes syncTabs() look at m_savedIndex instead of m_current. For example,
    // mounted with 0 and then loading 2, the view moves to "imported" even though the visible tabs
    // are unchanged.
    m_tabs.clear();
    if (m_configs)
        syncTabs(m_configs->state());
}

// The connections and the controller stay, so the models and the tunnel state remain current for
// the next mount(). A publication already queued is dropped when its timer fires.
void ConnectView::unmount()
{
    m_mounted = false;
}

// Started by each mount() until the lists are known to be restored. A false answer leaves
// m_restored unset, so the next mount() asks again.
QCoro::Task<> ConnectView::waitRestored()
{
    if (!m_actions.configsRestored)
        co_return;
    const auto alive = m_alive;
    const bool restored = co_await m_actions.configsRestored();
    // The last test covers two overlapping waits, from a quick unmount and mount: the first to
    // finish sets the flag and the second does not signal again.
    if (!*alive || !restored || m_restored)
        co_return;
    m_restored = true;
    Q_EMIT flagsChanged();
}

// --- following the configs ---------------------------------------------------------------------

void ConnectView::onConfigs(const ConfigsChange &change)
{
    if (!m_configs)
        return;
    const ConfigsState &state = m_configs->state();
    // The models are updated even while unmounted; the tabs and the selection wait for the next
    // mount().
    m_free->apply(state, change);
    m_subs->apply(state, change);
    m_imported->apply(state, change);
    if (change.isConfig())
        return; // the same configs in the same places: tabs and selection stay
    if (change.lists & ConfigsChange::flags)
        Q_EMIT flagsChanged();
    if (!m_mounted)
        return;
    syncTabs(state);
    ensureSelection(state);
}

// Rebuilds the visible tabs and decides which one is current. "subs" and "imported" are always
// present, so the list is never empty and next.at(position) below is valid.
void ConnectView::syncTabs(const ConfigsState &state)
{
    QStringList next;
    if (!state.freeConfigs.isEmpty() || hasFreeAccess())
        next.append(kFree);
    next.append(kSubs);
    next.append(kImported);
    if (next == m_tabs)
        return;
    const qsizetype f = next.indexOf(kFree);
    qsizetype position = 0;
    // Normally the open tab is kept by name, since its position shifts when "free" comes or goes.
    // If it has vanished, indexOf() gives -1 and max() turns that into 0: with "free" open and
    // then withdrawn, "subs" becomes current. A pending free tab that is not visible takes this
    // branch too and stays pending.
    if (!m_pendingFree || f < 0) {
        const QString wanted = m_tabs.isEmpty() ? tabName(m_savedIndex) : m_current;
        position = std::max<qsizetype>(next.indexOf(wanted), 0);
    } else {
        // The wish is used up here, so later changes of the tabs do not pull the user back to
        // "free".
        m_pendingFree = false;
        position = f;
    }
    // Both members are set before either signal, because currentIndex() is computed from the two
    // together and a slot may read it at once.
    m_tabs = next;
    m_current = next.at(position);
    Q_EMIT tabsChanged();
    Q_EMIT currentChanged();
}

void ConnectView::selectTab(int position)
{
    if (position < 0 || position >= m_tabs.size())
        return;
    const QString tab = m_tabs.at(position);
    if (tab == m_current)
        return;
    // From here on the user's choice wins: waitSettings() will not apply a stored tab that arrives
    // late, and syncTabs() will not jump to "free".
    m_tabChosen = true;
    m_pendingFree = false;
    m_current = tab;
    Q_EMIT currentChanged();
    // The index of the name is stored, not the position. With "free" hidden, "imported" is at
    // position 1 but is saved as 2.
    if (m_services.settings)
        m_services.settings->setLastConnectTabIndex(tabIndex(tab));
    if (!m_configs)
        return;
    if (tab == kSubs)
        m_configs->softRefresh();
    else if (tab == kFree)
        m_configs->refreshFree();
}

// --- selection ---------------------------------------------------------------------------------

void ConnectView::ensureSelection(const ConfigsState &state)
{
    // Visits configs in a fixed order, subscription groups, then free, then imported, until the
    // visitor returns true. That order decides which config wins in the passes below.
    auto forAll = [&state](const std::function<bool(const PingedConfig &)> &visit) {
        for (const ConfigGroup &g : state.groups) {
            for (const PingedConfig &c : g.configs) {
                if (visit(c))
                    return;
            }
        }
        for (const ConfigList *list : {&state.freeConfigs, &state.importedConfigs}) {
            for (const PingedConfig &c : *list) {
                if (visit(c))
                    return;
            }
        }
    };
    QString next;
    if (!m_selectedUri.isEmpty()) {
        // First pass: the selected link itself is still in a list, so the selection stays.
        forAll([&](const PingedConfig &c) {
            if (c.entry.uri != m_selectedUri)
                return false;
            next = c.entry.uri;
            return true;
        });
        // Second pass: the exact link is gone, but one with the same connKey() may have taken its
        // place. The selection moves to that new link instead of jumping to another config.
        if (next.isEmpty()) {
            const QString key = connKey(m_selectedUri);
            forAll([&](const PingedConfig &c) {
                if (connKey(c.entry.uri) != key)
                    return false;
                next = c.entry.uri;
                return true;
            });
        }
    }
    // Last resort, also used when nothing was selected: the first config with a ping, or else the
    // first one at all. With A unpinged and B pinged, B is chosen; with neither pinged, A. Empty
    // lists leave next empty, which clears the selection.
    if (next.isEmpty()) {
        QString first;
        forAll([&](const PingedConfig &c) {
            if (first.isEmpty())
                first = c.entry.uri;
            if (!c.ping)
                return false;
            next = c.entry.uri;
            return true;
        });
        if (next.isEmpty())
            next = first;
    }
    // Called even when the link is the same, because its remark or its place among the free
    // configs may have changed with the lists.
    setSelectedUri(next);
}

// Looks the selected link up in the current lists, exact match first and then by connKey(). Free
// configs are searched before the others, so a link present in both a group and the free list is
// reported as free.
std::optional<ConnectView::Selected> ConnectView::selectedConfig() const
{
    if (m_selectedUri.isEmpty() || !m_configs)
        return std::nullopt;
    const ConfigsState &state = m_configs->state();
    auto search = [&](const std::function<bool(const QString &)> &matches) -> std::optional<Selected> {
        for (const PingedConfig &c : state.freeConfigs) {
            if (matches(c.entry.uri))
                return Selected{c.entry, true};
        }
        for (const ConfigGroup &g : state.groups) {
            for (const PingedConfig &c : g.configs) {
                if (matches(c.entry.uri))
                    return Selected{c.entry, false};
            }
        }
        for (const PingedConfig &c : state.importedConfigs) {
            if (matches(c.entry.uri))
                return Selected{c.entry, false};
        }
        return std::nullopt;
    };
    if (auto exact = search([this](const QString &uri) { return uri == m_selectedUri; }))
        return exact;
    const QString key = connKey(m_selectedUri);
    return search([&key](const QString &uri) { return connKey(uri) == key; });
}

// Records the link and resolves it again. Views are notified if the link, the entry or the free
// flag differs; the models only need to hear about a new link.
void ConnectView::setSelectedUri(const QString &uri)
{
    const bool uriChanged = uri != m_selectedUri;
    m_selectedUri = uri;
    std::optional<Selected> selected = selectedConfig();
    // The entries are dereferenced only after has_value() was found equal on both sides, so when
    // selected is set, m_selected is set as well.
    const bool changed = uriChanged || selected.has_value() != m_selected.has_value() ||
                         (selected && (selected->entry != m_selected->entry || selected->isFree != m_selected->isFree));
    m_selected = std::move(selected);
    if (uriChanged) {
        m_free->setSelectedUri(uri);
        m_subs->setSelectedUri(uri);
        m_imported->setSelectedUri(uri);
    }
    if (changed)
        Q_EMIT selectionChanged();
    schedulePublication();
}

void ConnectView::schedulePublication()
{
    // After the screen has drawn what changed: once for any number of changes in between.
    if (m_publishQueued)
        return;
    m_publishQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before publishing, so a selection change caused by the publication can queue
        // another one.
        m_publishQueued = false;
        if (m_mounted)
            publishSelection();
    });
}

// Link and free flag decide whether the record already matches; the remark is written along but
// not compared. An empty selection clears the record once and is then left alone.
void ConnectView::publishSelection()
{
    if (!m_services.selected)
        return;
    std::optional<SelectedConnect> next;
    if (m_selected)
        next = SelectedConnect{m_selected->entry.uri, m_selected->entry.remark, m_selected->isFree};
    const std::optional<SelectedConnect> &current = m_services.selected->value();
    if (current && next && current->uri == next->uri && current->isFree == next->isFree)
        return;
    if (!current && !next)
        return;
    m_services.selected->set(next);
}

// --- connecting --------------------------------------------------------------------------------

QCoro::Task<> ConnectView::runConnect(std::function<QCoro::Task<>()> start)
{
    // One connect at a time: a second tap or pull while the first is being started is dropped.
    if (m_connecting)
        co_return;
    // Released when start() finishes, or earlier by onRuntime() once the tunnel leaves the
    // disconnected and error states. The start function is a by-value parameter, so the action and
    // entry it captured live until the wait is over.
    m_connecting = true;
    const auto alive = m_alive;
    co_await start();
    if (*alive)
        m_connecting = false;
}

// A tap always selects, but it reaches the tunnel only when that is connected or connecting, where
// it means a switch. When idle, connecting is left to the orb.
void ConnectView::onConfigTap(const QString &uri, bool free)
{
    setSelectedUri(uri);
    const VpnState status = m_runtime.status;
    if (status != VpnState::connected && status != VpnState::connecting)
        return;
    // Links are compared by connKey(), so tapping the config already in use does not restart the
    // tunnel.
    if (m_runtime.activeUri && connKey(*m_runtime.activeUri) == connKey(uri))
        return;
    const ConfigEntry entry(m_selected ? m_selected->entry.remark : QString(), uri);
    // A config counts as free if the row says so or if isFreeUri() recognises the link, for
    // example when it is tapped in another list.
    if (!free && !(m_actions.isFreeUri && m_actions.isFreeUri(uri))) {
        if (m_actions.connectWithAds)
            runConnect([a = m_actions.connectWithAds, entry] { return a(entry, false); });
    } else if (m_actions.connectFree) {
        runConnect([a = m_actions.connectFree, entry] { return a(entry); });
    }
}

// Stops a tunnel that is up or coming up, ignores taps while it is going down, and otherwise
// connects the selection.
void ConnectView::onOrbTap()
{
    switch (m_runtime.status) {
    case VpnState::connected:
    case VpnState::connecting:
        if (m_actions.disconnectWithAds)
            m_actions.disconnectWithAds();
        return;
    case VpnState::disconnecting:
        return;
    case VpnState::disconnected:
    case VpnState::error:
        break;
    }
    // Looked up afresh instead of using m_selected, so the entry comes from the lists as they are
    // now.
    const auto selected = selectedConfig();
    logLine(QStringLiteral("[adgate] orb: selected=\"%1\" isFree=%2")
                .arg(selected ? selected->entry.remark : QStringLiteral("<none>"), flag(selected && selected->isFree)));
    if (!selected)
        return;
    const ConfigEntry entry = selected->entry;
    if (selected->isFree) {
        if (m_actions.connectFree)
            runConnect([a = m_actions.connectFree, entry] { return a(entry); });
    } else if (m_actions.connectWithAds) {
        runConnect([a = m_actions.connectWithAds, entry] { return a(entry, false); });
    }
}

// --- tunnel state ------------------------------------------------------------------------------

void ConnectView::onRuntime(const VpnRuntime &next)
{
    // Taken before m_runtime is overwritten, since the toasts below depend on what changed. The
    // first call has no previous state, so an error or a lost connection reported there is
    // announced.
    const std::optional<VpnRuntime> previous = m_hadRuntime ? std::optional<VpnRuntime>(m_runtime) : std::nullopt;
    m_runtime = next;
    m_hadRuntime = true;
    if (next.status != VpnState::disconnected && next.status != VpnState::error)
        m_connecting = false; // the tunnel took the connect over
    Q_EMIT runtimeChanged();
    if (!m_mounted)
        return;
    // Updates can repeat the same state; an error is announced only when it is new or its code
    // differs from the last one.
    if (next.status == VpnState::error &&
        (!previous || previous->status != next.status || previous->error != next.error)) {
        const Strings strings = m_services.strings ? m_services.strings->value() : Strings();
        const QString error = next.error.value_or(QString());
        if (error == QLatin1String("errSingboxNotFound")) {
            // Where the app looked and what to install, long enough to read the paths.
            Q_EMIT toast(resolveVpnError(strings, error) + QLatin1Char('\n') +
                             singboxNotFoundDetail(strings, singboxCandidates()),
                         QStringLiteral("error"), 9000);
        } else {
            Q_EMIT toast(resolveVpnError(strings, error), QStringLiteral("error"), 3200);
        }
    }
    // Only an explicit false counts as lost, not an unset value. A toast follows the change to
    // lost: true then false shows one, a further false does not, and connecting then connected
    // with false does.
    const bool lost = next.status == VpnState::connected && next.internetOk == std::optional<bool>(false);
    const bool wasLost = previous && previous->status == VpnState::connected &&
                         previous->internetOk == std::optional<bool>(false);
    if (lost && !wasLost)
        Q_EMIT toast(t("noInternetWarning"), QStringLiteral("wifi_off"), 3600);
}

QString ConnectView::status() const { return vpnStateName(m_runtime.status); }

bool ConnectView::busy() const
{
    return m_runtime.status == VpnState::connecting || m_runtime.status == VpnState::disconnecting;
}

QString ConnectView::statusText() const
{
    switch (m_runtime.status) {
    case VpnState::disconnected:
        return t("statusReady");
    case VpnState::connecting:
        return t("statusConnecting");
    case VpnState::connected:
        return t("statusConnected");
    case VpnState::disconnecting:
        return t("statusDisconnecting");
    case VpnState::error:
        return resolveVpnError(m_services.strings ? m_services.strings->value() : Strings(),
                               m_runtime.error.value_or(QString()));
    }
    return {};
}

// Returns a colour name when disconnected and #AARRGGBB values in the other states, so the reader
// must accept both forms.
QString ConnectView::statusColor() const
{
    switch (m_runtime.status) {
    case VpnState::disconnected:
        return QStringLiteral("textSecondary");
    case VpnState::connecting:
    case VpnState::disconnecting:
        return QStringLiteral("#FFF6C453");
    case VpnState::connected:
        return QStringLiteral("#FF2BE0A8");
    case VpnState::error:
        return QStringLiteral("#FFEF4444");
    }
    // Reached only by a value outside the enumerators; without a default branch, the compiler can
    // warn when a new state is left out.
    return {};
}

// An error gets a short label here, while statusText() gives the resolved message.
QString ConnectView::pillLabel() const
{
    return m_runtime.status == VpnState::error ? t("statusError") : statusText();
}

QString ConnectView::downloadTotal() const { return formatBytes(m_runtime.stats.downloadTotal); }
QString ConnectView::uploadTotal() const { return formatBytes(m_runtime.stats.uploadTotal); }
QString ConnectView::downloadSpeed() const { return formatSpeed(m_runtime.stats.downloadSpeed); }
QString ConnectView::uploadSpeed() const { return formatSpeed(m_runtime.stats.uploadSpeed); }

// --- pings and list actions --------------------------------------------------------------------

void ConnectView::pingOneWithToast(const QString &groupId, const QString &uri)
{
    runPingOne(groupId, uri);
}

// The arguments are taken by value because the caller's strings may be gone after the wait. A
// result without a value means there is no error to show, and an error that arrives after
// unmount() is dropped.
QCoro::Task<> ConnectView::runPingOne(QString groupId, QString uri)
{
    if (!m_configs)
        co_return;
    const auto alive = m_alive;
    const std::optional<QString> error = co_await m_configs->pingOne(groupId, uri);
    if (!*alive || !error || !m_mounted)
        co_return;
    Q_EMIT toast(resolvePingError(m_services.strings ? m_services.strings->value() : Strings(), *error),
                 QStringLiteral("error"), 3000);
}

void ConnectView::infoRowTapped()
{
    if (m_mounted)
        Q_EMIT toast(t("infoRowHint"), QStringLiteral("info"), -1);
}

void ConnectView::openManage()
{
    Q_EMIT manageRequested();
}

void ConnectView::configActionSheet(const QString &uri, const QString &remark, bool free, const QString &groupId,
                                    bool imported)
{
    QVariantMap row{{QStringLiteral("uri"), uri},
                    {QStringLiteral("remark"), remark},
                    {QStringLiteral("free"), free},
                    {QStringLiteral("groupId"), groupId},
                    {QStringLiteral("imported"), imported},
                    {QStringLiteral("info"), ConfigParser::isInfoUri(uri)},
                    {QStringLiteral("connected"), connectedTo(uri)}};
    // The entries are computed from the row itself, so the other keys have to be in place first.
    row.insert(QStringLiteral("entries"), actionEntries(row));
    Q_EMIT actionSheetRequested(row);
}

void ConnectView::refreshAll()
{
    if (m_configs)
        m_configs->refresh(true);
}

void ConnectView::cancelRefresh()
{
    if (m_configs)
        m_configs->cancelRefresh();
}

void ConnectView::refreshGroup(const QString &groupId)
{
    if (m_configs)
        m_configs->refreshGroup(groupId);
}

void ConnectView::pingFreeAll()
{
    if (m_configs)
        m_configs->pingFreeAll();
}

void ConnectView::groupMenu(const QString &groupId, const QString &choice)
{
    // Group ids carry a prefix that subscription ids lack: "sub_42" becomes "42" for the lookup.
    // The unstripped id is passed on too, since the configs controller refreshes by group id.
    QString id = groupId;
    if (id.startsWith(QLatin1String("sub_")))
        id = id.mid(4);
    if (!m_services.subscriptions)
        return;
    const QList<Subscription> &subs = m_services.subscriptions->state();
    if (std::none_of(subs.cbegin(), subs.cend(), [&id](const Subscription &s) { return s.id == id; }))
        return; // the subscription went away meanwhile
    runGroupMenu(id, groupId, choice);
}

// A choice other than the three handled here does nothing.
QCoro::Task<> ConnectView::runGroupMenu(QString subscriptionId, QString groupId, QString choice)
{
    const auto alive = m_alive;
    if (choice == QLatin1String("edit")) {
        for (const Subscription &sub : m_services.subscriptions->state()) {
            if (sub.id == subscriptionId) {
                Q_EMIT subscriptionEditRequested({{QStringLiteral("id"), sub.id},
                                                  {QStringLiteral("name"), sub.name},
                                                  {QStringLiteral("url"), sub.url}});
                break;
            }
        }
    } else if (choice == QLatin1String("refresh")) {
        if (m_configs)
            co_await m_configs->refreshGroup(groupId);
    } else if (choice == QLatin1String("delete")) {
        co_await m_services.subscriptions->remove(subscriptionId);
        // The lists are refreshed only after the removal has finished, so the refresh works from
        // the shortened list of subscriptions.
        if (*alive && m_configs)
            co_await m_configs->softRefresh();
    }
}

void ConnectView::reorderGroups(int oldIndex, int newIndex)
{
    QStringList ids = m_subs->cardIds();
    if (oldIndex < 0 || oldIndex >= ids.size() || !m_configs)
        return;
    // newIndex counts positions after the removal. Moving 0 to 2 in A, B, C leaves B, C and
    // inserts A at 2, giving B, C, A; a larger index is clamped to the end.
    const QString moved = ids.takeAt(oldIndex);
    ids.insert(std::clamp<qsizetype>(newIndex, 0, ids.size()), moved);
    m_configs->reorderGroupsByIds(ids);
}

void ConnectView::reorderImported(int oldIndex, int newIndex)
{
    runReorderImported(oldIndex, newIndex);
}

QCoro::Task<> ConnectView::runReorderImported(int oldIndex, int newIndex)
{
    if (!m_services.imported)
        co_return;
    const auto alive = m_alive;
    // The new order is stored first, and the configs controller then applies it to the lists on
    // screen.
    co_await m_services.imported->reorder(oldIndex, newIndex);
    if (*alive && m_configs)
        co_await m_configs->applyLocalOrder();
}

} // namespace zelvo
