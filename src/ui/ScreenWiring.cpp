/*
 * Joins the screens to the container through small callbacks, so that the views call functions
 * handed to them instead of holding the container. Backup actions go to the settings screen and
 * hooks to the dashboard, while the connect and manage views are built here with their services
 * filled in. The callbacks keep a plain pointer to the container, which therefore has to outlive
 * every view that can still call them. Restore and export are coroutines that work on the
 * container's controllers.
 */
#include "ScreenWiring.h"

#include "ConnectView.h"
#include "DashboardServices.h"
#include "ManageView.h"
#include "SettingsView.h"
#include "backend/Announcement.h"
#include "backend/Telemetry.h"
#include "library/ConfigsController.h"
#include "shell/LinkIntake.h"
#include "shell/ServiceContainer.h"
#include "tunnel/AdGate.h"
#include "tunnel/VpnController.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zelvo {

namespace {

// Built anew for each export or restore; it works on the container's own controllers, so there is
// no state to keep between two uses.
Backup backupOf(ServiceContainer &c)
{
    return Backup(c.importedConfigs(), c.subscriptions(), c.settings());
}

// Has three outcomes for the settings screen: counts after a merge, counts with only notStored set
// when the result could not be stored, and nothing when there is no result. The text is taken by
// value so that it lives in the coroutine's frame while the import is suspended.
QCoro::Task<std::optional<SettingsView::RestoreCounts>> restore(ServiceContainer *c, QString text)
{
    const Backup backup = backupOf(*c);
    const Backup::Restore r = co_await backup.importFromText(std::move(text));
    // Tested before the missing result, because an empty return would make the settings screen
    // announce a failed restore instead of seeing the flag.
    if (r.failure == Backup::Failure::notStored) {
        SettingsView::RestoreCounts none;
        none.notStored = true;
        co_return none;
    }
    if (!r.result)
        co_return std::nullopt;
    // The configs screen shows what was merged without waiting for the next refresh. Not
    // awaited: a restored subscription is fetched, and the toast need not wait for that.
    if (r.result->importedAdded > 0 || r.result->subscriptionsAdded > 0)
        c->configsController()->softRefresh();
    co_return SettingsView::RestoreCounts{r.result->importedAdded, r.result->subscriptionsAdded,
                                          int(r.result->skipped.size())};
}

QCoro::Task<> exportTo(ServiceContainer *c, Clipboard *clipboard)
{
    // The lists are read once their controllers have loaded, so an early export is complete.
    co_await c->configsRestored();
    backupOf(*c).exportToClipboard(*clipboard);
}

} // namespace

void SystemClipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

void connectScreens(ServiceContainer &container, SettingsView &settings, DashboardServices &dashboard,
                    Clipboard &clipboard)
{
    ServiceContainer *c = &container;
    // The lambdas are not coroutines themselves: they pass the pointer on as an argument, which
    // the coroutine copies into its frame. Were a lambda the coroutine, its captures would stay in
    // the lambda object and be lost if that went away during a suspension.
    settings.setBackup([c, &clipboard] { return exportTo(c, &clipboard); },
                       [c](QString text) { return restore(c, std::move(text)); });

    DashboardServices::Hooks hooks;
    hooks.fetchAnnouncement = [c] { return c->announcementService()->fetchToShow(); };
    hooks.startLinkIntake = [c] { c->linkIntake()->start(); };
    hooks.heartbeat = [c] { c->telemetry()->heartbeat(); };
    hooks.autoRefreshOnResume = [c](qint64 pausedMs) {
        c->configsController()->autoRefreshOnResume(std::chrono::milliseconds(pausedMs));
    };
    dashboard.setHooks(std::move(hooks));
}

ConnectView *createConnectView(ServiceContainer &container, QObject *parent)
{
    ServiceContainer *c = &container;
    ConnectView::Services services;
    // Passed as a function, not as a pointer like its neighbours, so that the controller is asked
    // for when the view needs it and not while the view is being wired.
    services.configs = [c] { return c->configsController(); };
    services.settings = c->settings();
    services.subscriptions = c->subscriptions();
    services.imported = c->importedConfigs();
    services.selected = c->selectedConnect();
    services.strings = c->strings();
    ConnectView::Actions actions;
    actions.connectFree = [c](ConfigEntry entry) { return c->adGate()->connectFree(std::move(entry)); };
    actions.connectWithAds = [c](ConfigEntry entry, bool isFree) {
        return c->adGate()->connectWithAds(std::move(entry), isFree);
    };
    actions.disconnectWithAds = [c] { return c->adGate()->disconnectWithAds(); };
    actions.isFreeUri = [c](const QString &uri) { return c->adGate()->isFreeUri(uri); };
    actions.configsRestored = [c] { return c->configsRestored(); };
    actions.relabelActive = [c](const QString &remark, const QString &uri) {
        c->vpnController()->relabelActive(remark, uri);
    };
    actions.switchTo = [c](ConfigEntry entry) { return c->vpnController()->switchTo(std::move(entry)); };
    actions.copyText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    auto *view = new ConnectView(std::move(services), std::move(actions), parent);
    VpnController *vpn = c->vpnController();
    // The view is the context object, so the connection ends with it and the lambda cannot run on
    // a deleted view.
    QObject::connect(vpn, &VpnController::runtimeChanged, view, [view, vpn] { view->onRuntime(vpn->runtime()); });
    // The signal reports only later changes; without this call a view created while a tunnel is
    // already running would not learn of it until the next change.
    view->onRuntime(vpn->runtime());
    return view;
}

ManageView *createManageView(ServiceContainer &container, QObject *parent)
{
    ServiceContainer *c = &container;
    ManageView::Services services;
    services.imported = c->importedConfigs();
    services.subscriptions = c->subscriptions();
    services.configs = [c] { return c->configsController(); };
    services.strings = c->strings();
    // Read at each call, so the sheet sees what the clipboard holds at that moment.
    services.clipboardText = [] { return QGuiApplication::clipboard()->text(); };
    return new ManageView(std::move(services), parent);
}

} // namespace zelvo
