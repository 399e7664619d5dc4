#pragma once

// The logic of the connect screen, without a window: which config is selected and published
// for the other entry points, which list tabs are shown and which one is current, how a tap on
// the orb or on a config becomes a connect, disconnect or switch, single pings with their
// toasts, and the toasts that follow the tunnel's state. QML draws; this decides.

#include "ConfigListModel.h"
#include "library/ConfigsController.h"
#include "tunnel/VpnController.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace zelvo {

class SelectedConnectState;
class SettingsController;
class StringsState;
class SubscriptionsController;
class ImportedConfigsController;

class ConnectView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use App.connect")
    Q_PROPERTY(zelvo::ConfigListModel *freeModel READ freeModel CONSTANT)
    Q_PROPERTY(zelvo::ConfigListModel *subsModel READ subsModel CONSTANT)
    Q_PROPERTY(zelvo::ConfigListModel *importedModel READ importedModel CONSTANT)
    // Visible tabs by name ("free", "subs", "imported") and the current one's position.
    Q_PROPERTY(QStringList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentChanged)
    Q_PROPERTY(QString currentTab READ currentTab NOTIFY currentChanged)
    // Tunnel.
    Q_PROPERTY(QString status READ status NOTIFY runtimeChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY runtimeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY runtimeChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY runtimeChanged)
    Q_PROPERTY(QString statusColor READ statusColor NOTIFY runtimeChanged)
    Q_PROPERTY(QString pillLabel READ pillLabel NOTIFY runtimeChanged)
    Q_PROPERTY(QString downloadTotal READ downloadTotal NOTIFY runtimeChanged)
    Q_PROPERTY(QString uploadTotal READ uploadTotal NOTIFY runtimeChanged)
    Q_PROPERTY(QString downloadSpeed READ downloadSpeed NOTIFY runtimeChanged)
    Q_PROPERTY(QString uploadSpeed READ uploadSpeed NOTIFY runtimeChanged)
    // Selection.
    Q_PROPERTY(QString selectedUri READ selectedUri NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedRemark READ selectedRemark NOTIFY selectionChanged)
    // Lists.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY flagsChanged)
    Q_PROPERTY(bool freeLoading READ freeLoading NOTIFY flagsChanged)
    Q_PROPERTY(bool freeFetchedOnce READ freeFetchedOnce NOTIFY flagsChanged)
    Q_PROPERTY(bool configsRestored READ configsRestored NOTIFY flagsChanged)
public:
    // What the screen calls out; the container wires the ad gate, tests script it.
    struct Actions {
        std::function<QCoro::Task<>(ConfigEntry)> connectFree;
        std::function<QCoro::Task<>(ConfigEntry, bool isFree)> connectWithAds;
        std::function<QCoro::Task<>()> disconnectWithAds;
        std::function<bool(const QString &uri)> isFreeUri;
        // What edits of a config need from the tunnel: a new name and link for the running
        // config on the same server, or a move to another server without the ad gate.
        std::function<void(const QString &remark, const QString &uri)> relabelActive;
        std::function<QCoro::Task<>(ConfigEntry)> switchTo;
        std::function<void(const QString &text)> copyText;
        // Whether the stored lists have been read (subscriptions, then imported configs).
        std::function<QCoro::Task<bool>()> configsRestored;
    };
    struct Services {
        // Created on first use: the controller starts (cache, automatic refresh) when the
        // screen first appears.
        std::function<ConfigsController *()> configs;
        SettingsController *settings = nullptr;
        SubscriptionsController *subscriptions = nullptr;
        ImportedConfigsController *imported = nullptr;
        SelectedConnectState *selected = nullptr;
        StringsState *strings = nullptr;
    };
    // The selected config and whether it was found among the free configs.
    struct Selected {
        ConfigEntry entry;
        bool isFree = false;
    };

    ConnectView(Services services, Actions actions, QObject *parent = nullptr);
    ~ConnectView() override;

    ConfigListModel *freeModel() const { return m_free; }
    ConfigListModel *subsModel() const { return m_subs; }
    ConfigListModel *importedModel() const { return m_imported; }

    QStringList tabs() const { return m_tabs; }
    int currentIndex() const { return int(m_tabs.indexOf(m_current)); }
    QString currentTab() const { return m_current; }

    QString status() const;
    bool connected() const { return m_runtime.status == VpnState::connected; }
    bool busy() const;
    QString statusText() const;
    QString statusColor() const;
    QString pillLabel() const;
    QString downloadTotal() const;
    QString uploadTotal() const;
    QString downloadSpeed() const;
    QString uploadSpeed() const;

    QString selectedUri() const { return m_selectedUri; }
    QString selectedRemark() const { return m_selected ? m_selected->entry.remark : QString(); }

    bool refreshing() const { return m_configs && m_configs->state().refreshing; }
    bool freeLoading() const { return m_configs && m_configs->state().freeLoading; }
    bool freeFetchedOnce() const { return m_configs && m_configs->state().freeFetchedOnce; }
    bool configsRestored() const { return m_restored; }

    // The screen appears: the saved tab becomes current and the lists follow the controller.
    Q_INVOKABLE void mount();
    // The screen goes: no more toasts or selection publications.
    Q_INVOKABLE void unmount();
    bool mounted() const { return m_mounted; }

    // The user moved to the tab at this position (a tap on the strip or a swipe that settled).
    // Only a change of tab counts: the tab already open is neither saved nor refreshed again.
    Q_INVOKABLE void selectTab(int position);
    Q_INVOKABLE void onConfigTap(const QString &uri, bool free);
    Q_INVOKABLE void onOrbTap();
    Q_INVOKABLE void pingOneWithToast(const QString &groupId, const QString &uri);
    Q_INVOKABLE void infoRowTapped();
    Q_INVOKABLE void openManage();
    Q_INVOKABLE void configActionSheet(const QString &uri, const QString &remark, bool free, const QString &groupId,
                                       bool imported);

    // A config's action sheet (ConnectActions.cpp). A row is the map the sheet was opened with:
    // uri, remark, free, groupId, imported, info, connected.
    // The entries the row allows, in order: {id, icon, label, danger}.
    Q_INVOKABLE QVariantList actionEntries(const QVariantMap &row) const;
    // The entry with this id was chosen (the sheet has closed).
    Q_INVOKABLE void runAction(const QString &id, const QVariantMap &row);
    // The editor saved an edit of an imported config, of one line of a subscription, or the
    // subscription edit sheet saved.
    Q_INVOKABLE void saveImportedEdit(const QString &oldUri, const QString &oldRemark, const QString &link,
                                      const QString &name);
    Q_INVOKABLE void saveSubConfigEdit(const QString &groupId, const QString &oldUri, const QString &link);
    Q_INVOKABLE void saveSubscriptionEdit(const QString &subscriptionId, const QString &name, const QString &url);
    // Keeps the selection and the running tunnel on a config whose link was edited: a new name
    // on the same server relabels, another server switches.
    QCoro::Task<> retargetAfterEdit(QString newUri, QString oldUri);
    // The list tabs' actions.
    Q_INVOKABLE void refreshAll();
    Q_INVOKABLE void cancelRefresh();
    Q_INVOKABLE void refreshGroup(const QString &groupId);
    Q_INVOKABLE void pingFreeAll();
    Q_INVOKABLE void groupMenu(const QString &groupId, const QString &choice);
    Q_INVOKABLE void reorderGroups(int oldIndex, int newIndex);
    Q_INVOKABLE void reorderImported(int oldIndex, int newIndex);

    // The tunnel's state; the container connects the VPN controller here.
    void onRuntime(const VpnRuntime &next);
    const VpnRuntime &runtime() const { return m_runtime; }

    // Selection rules, public for tests.
    void ensureSelection(const ConfigsState &state);
    std::optional<Selected> selectedConfig() const;
    // Writes the selection to the shared record when it differs from it.
    void publishSelection();

    static QString tabName(int tabIndex);
    static int tabIndex(const QString &name);

Q_SIGNALS:
    void tabsChanged();
    void currentChanged();
    void runtimeChanged();
    void selectionChanged();
    void flagsChanged();
    // Transient feedback: a message, an icon name and a duration (-1: the default duration).
    void toast(const QString &message, const QString &icon, int durationMs);
    // Sheets for QML to open.
    void manageRequested();
    void actionSheetRequested(const QVariantMap &row);
    void qrRequested(const QString &uri, const QString &remark);
    // {title, uri, remark, kind ("imported" or "sub"), groupId}
    void editorRequested(const QVariantMap &edit);
    // {id, name, url}
    void subscriptionEditRequested(const QVariantMap &subscription);

private:
    void onConfigs(const ConfigsChange &change);
    void syncTabs(const ConfigsState &state);
    void setSelectedUri(const QString &uri);
    void schedulePublication();
    QCoro::Task<> runConnect(std::function<QCoro::Task<>()> start);
    QCoro::Task<> runPingOne(QString groupId, QString uri);
    QCoro::Task<> runGroupMenu(QString subscriptionId, QString groupId, QString choice);
    QCoro::Task<> runReorderImported(int oldIndex, int newIndex);
    QCoro::Task<> runDelete(QString uri);
    QCoro::Task<> runImportedEdit(QString oldUri, QString oldRemark, QString link, QString name);
    QCoro::Task<> runSubConfigEdit(QString groupId, QString oldUri, QString link);
    QCoro::Task<> runSubscriptionEdit(QString subscriptionId, QString name, QString url);
    bool connectedTo(const QString &uri) const;
    QCoro::Task<> waitRestored();
    QCoro::Task<> waitSettings();
    QString t(const char *key) const;
    bool hasFreeAccess() const;

    Services m_services;
    QPointer<ConfigsController> m_configs;
    Actions m_actions;
    ConfigListModel *m_free;
    ConfigListModel *m_subs;
    ConfigListModel *m_imported;

    QStringList m_tabs;
    QString m_current = QStringLiteral("subs");
    int m_savedIndex = 0;
    bool m_pendingFree = false;
    bool m_lastFreeAccess = false;

    VpnRuntime m_runtime;
    bool m_hadRuntime = false;

    QString m_selectedUri;
    std::optional<Selected> m_selected;
    bool m_publishQueued = false;
    bool m_mounted = false;
    // A tab chosen by the user since mounting: the stored one, read late, no longer applies.
    bool m_tabChosen = false;
    bool m_restored = false;
    bool m_connecting = false; // a connect started here has not finished yet
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zelvo
