// What the user can do to one config or subscription from the connect screen besides tapping
// it: the long-press action sheet, the edits of imported configs, of subscription lines and of
// subscriptions, and how an edit keeps the selection and the running tunnel on the edited link.

#include "ConnectView.h"

#include "library/ImportedConfigs.h"
#include "library/Subscriptions.h"
#include "profiles/ConfigParser.h"

namespace zelvo {

namespace {

// Keys of the row map handed to runAction and of the map sent with editorRequested.
const QString kUri = QStringLiteral("uri");
const QString kRemark = QStringLiteral("remark");
const QString kGroupId = QStringLiteral("groupId");

// The id is what runAction compares with, so the two have to change together.
QVariantMap entry(const QString &id, const QString &icon, const QString &label, bool danger = false)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("label"), label},
            {QStringLiteral("danger"), danger}};
}

// Returns a copy of the first record with this link, so it stays usable across a co_await even if
// the list changes. A null controller gives nullopt, which is why callers holding a record use the
// controller without another check.
std::optional<CustomConfig> importedByUri(const ImportedConfigsController *imported, const QString &uri)
{
    if (!imported)
        return std::nullopt;
    for (const CustomConfig &c : imported->state()) {
        if (c.uri == uri)
            return c;
    }
    return std::nullopt;
}

std::optional<Subscription> subscriptionById(const SubscriptionsController *subs, const QString &id)
{
    if (!subs)
        return std::nullopt;
    for (const Subscription &s : subs->state()) {
        if (s.id == id)
            return s;
    }
    return std::nullopt;
}

// The subscription id is what follows the prefix: sub_42 looks up 42. Any other group id gives
// nullopt, and an edit on it stops there.
std::optional<Subscription> subForGroup(const SubscriptionsController *subs, const QString &groupId)
{
    if (!groupId.startsWith(QLatin1String("sub_")))
        return std::nullopt;
    return subscriptionById(subs, groupId.mid(4));
}

} // namespace

// Compares connection keys instead of link texts, so a link with another text but the same key
// counts as the connected one. A tunnel still connecting does not count.
bool ConnectView::connectedTo(const QString &uri) const
{
    return m_runtime.status == VpnState::connected && m_runtime.activeUri
           && connKey(*m_runtime.activeUri) == connKey(uri);
}

// The flags combine. An ordinary imported row gets connect or disconnect, ping, copy, QR, edit and
// delete; an ordinary free row just the first two; an information line of a subscription gets the
// hint, copy, QR and edit.
QVariantList ConnectView::actionEntries(const QVariantMap &row) const
{
    const bool info = row.value(QStringLiteral("info")).toBool();
    const bool free = row.value(QStringLiteral("free")).toBool();
    const bool imported = row.value(QStringLiteral("imported")).toBool();
    const QString groupId = row.value(kGroupId).toString();
    const bool connected = row.value(QStringLiteral("connected")).toBool();
    QVariantList entries;
    if (info)
        entries.append(entry(QStringLiteral("hint"), QString(), t("infoRowHint")));
    if (!info) {
        entries.append(connected ? entry(QStringLiteral("disconnect"), QStringLiteral("link_off"), t("disconnect"))
                                 : entry(QStringLiteral("connect"), QStringLiteral("bolt"), t("connect")));
        entries.append(entry(QStringLiteral("ping"), QStringLiteral("refresh"), t("ping")));
    }
    if (!free) {
        entries.append(entry(QStringLiteral("copy"), QStringLiteral("content_copy"), t("copyUri")));
        entries.append(entry(QStringLiteral("qr"), QStringLiteral("qr_code_2"), t("showQr")));
    }
    // The group prefix is required because the edit action finds its subscription through it.
    if ((!imported && !free && groupId.startsWith(QLatin1String("sub_"))) || imported)
        entries.append(entry(QStringLiteral("edit"), QStringLiteral("edit"), t("editConfig")));
    if (imported)
        entries.append(entry(QStringLiteral("delete"), QStringLiteral("delete"), t("delete"), true));
    return entries;
}

void ConnectView::runAction(const QString &id, const QVariantMap &row)
{
    const QString uri = row.value(kUri).toString();
    const QString remark = row.value(kRemark).toString();
    const QString groupId = row.value(kGroupId).toString();
    const bool free = row.value(QStringLiteral("free")).toBool();
    if (id == QLatin1String("connect") || id == QLatin1String("disconnect")) {
        // The state is read again: the tunnel may have moved while the sheet was open.
        if (connectedTo(uri)) {
            if (m_actions.disconnectWithAds)
                m_actions.disconnectWithAds();
            return;
        }
        // Read before onConfigTap, so that a status change made by the tap cannot alter the
        // decision. The orb is tapped as well only when no tunnel was up or coming up.
        const VpnState before = m_runtime.status;
        onConfigTap(uri, free);
        if (before != VpnState::connected && before != VpnState::connecting)
            onOrbTap();
    } else if (id == QLatin1String("ping")) {
        pingOneWithToast(groupId, uri);
    } else if (id == QLatin1String("copy")) {
        if (m_actions.copyText)
            m_actions.copyText(uri);
        if (m_mounted)
            Q_EMIT toast(t("copied"), QString(), -1);
    } else if (id == QLatin1String("qr")) {
        Q_EMIT qrRequested(uri, remark);
    } else if (id == QLatin1String("edit")) {
        const bool imported = row.value(QStringLiteral("imported")).toBool();
        if (imported) {
            // The editor starts from the stored record and not from the row; when the record is
            // gone, no editor opens.
            const auto config = importedByUri(m_services.imported, uri);
            if (!config)
                return;
            Q_EMIT editorRequested({{QStringLiteral("title"), t("editConfig")},
                                    {kUri, config->uri},
                                    {kRemark, config->remark},
                                    {QStringLiteral("kind"), QStringLiteral("imported")},
                                    {kGroupId, groupId}});
        } else {
            const auto sub = subForGroup(m_services.subscriptions, groupId);
            // The row may be older than the subscription's list, so a link that is no longer in it
            // opens no editor.
            if (!sub || !sub->configUris.contains(uri))
                return;
            Q_EMIT editorRequested({{QStringLiteral("title"), t("editConfig")},
                                    {kUri, uri},
                                    {kRemark, remark},
                                    {QStringLiteral("kind"), QStringLiteral("sub")},
                                    {kGroupId, groupId}});
        }
    } else if (id == QLatin1String("delete")) {
        runDelete(uri);
    }
}

// runAction does not wait for the task, so the uri is taken by value: a reference could dangle
// after the first suspension.
QCoro::Task<> ConnectView::runDelete(QString uri)
{
    const auto config = importedByUri(m_services.imported, uri);
    if (!config)
        co_return;
    // The view can be destroyed while the removal is awaited. The copied flag lives with the
    // coroutine and is tested before members are touched again.
    const auto alive = m_alive;
    co_await m_services.imported->remove(config->id);
    if (*alive && m_configs)
        co_await m_configs->softRefresh();
}

void ConnectView::saveImportedEdit(const QString &oldUri, const QString &oldRemark, const QString &link,
                                   const QString &name)
{
    runImportedEdit(oldUri, oldRemark, link, name);
}

// Renames first and changes the link second, both by the record id, since the uri it was found by
// is what the edit replaces. A field that is empty or unchanged after trimming leaves its part
// alone.
QCoro::Task<> ConnectView::runImportedEdit(QString oldUri, QString oldRemark, QString link, QString name)
{
    // The record is looked up again: it may have been deleted while the editor was open.
    const auto config = importedByUri(m_services.imported, oldUri);
    if (!config)
        co_return;
    const QString id = config->id;
    const auto alive = m_alive;
    name = name.trimmed();
    link = link.trimmed();
    if (!name.isEmpty() && name != oldRemark)
        co_await m_services.imported->rename(id, name);
    if (!*alive)
        co_return;
    if (!link.isEmpty() && link != oldUri) {
        co_await m_services.imported->updateUri(id, link);
        if (!*alive)
            co_return;
        // Runs after the new link is stored and before the refresh, with the old link still at
        // hand to recognise the selection and the tunnel.
        co_await retargetAfterEdit(link, oldUri);
    }
    if (*alive && m_configs)
        co_await m_configs->softRefresh();
}

void ConnectView::saveSubConfigEdit(const QString &groupId, const QString &oldUri, const QString &link)
{
    runSubConfigEdit(groupId, oldUri, link);
}

QCoro::Task<> ConnectView::runSubConfigEdit(QString groupId, QString oldUri, QString link)
{
    const auto sub = subForGroup(m_services.subscriptions, groupId);
    if (!sub)
        co_return;
    // The line is addressed by its position in configUris; with duplicates the first one is
    // edited.
    const qsizetype index = sub->configUris.indexOf(oldUri);
    if (index < 0)
        co_return; // the line went away with a refetch
    const auto alive = m_alive;
    link = link.trimmed();
    if (!link.isEmpty() && link != oldUri) {
        co_await m_services.subscriptions->updateConfigUri(sub->id, int(index), link);
        if (!*alive)
            co_return;
        co_await retargetAfterEdit(link, oldUri);
    }
    if (*alive && m_configs)
        co_await m_configs->softRefresh(false);
}

void ConnectView::saveSubscriptionEdit(const QString &subscriptionId, const QString &name, const QString &url)
{
    runSubscriptionEdit(subscriptionId, name, url);
}

QCoro::Task<> ConnectView::runSubscriptionEdit(QString subscriptionId, QString name, QString url)
{
    // This is a copy of the record: name and url are compared with the values from the start, and
    // the id stays available after the rename is awaited.
    const auto sub = subscriptionById(m_services.subscriptions, subscriptionId);
    if (!sub)
        co_return;
    const auto alive = m_alive;
    name = name.trimmed();
    url = url.trimmed();
    if (!name.isEmpty() && name != sub->name)
        co_await m_services.subscriptions->rename(sub->id, name);
    if (!*alive)
        co_return;
    // A new address that cannot be fetched is not reported: the lists still refresh.
    if (!url.isEmpty() && url != sub->url)
        co_await m_services.subscriptions->updateUrl(sub->id, url);
    if (*alive && m_configs)
        co_await m_configs->softRefresh();
}

QCoro::Task<> ConnectView::retargetAfterEdit(QString newUri, QString oldUri)
{
    // The keys decide both parts: the selection and the tunnel follow the edit when their key
    // equals the old one, and an unchanged key means the running connection gets a new label
    // instead of a switch.
    const QString oldKey = connKey(oldUri);
    const bool sameServer = oldKey == connKey(newUri);
    if (m_mounted && !m_selectedUri.isEmpty() && connKey(m_selectedUri) == oldKey)
        setSelectedUri(newUri);
    const VpnRuntime runtime = m_runtime;
    // A tunnel still connecting is included here, unlike in connectedTo, so an edit made meanwhile
    // is carried over to it.
    const bool running = runtime.status == VpnState::connected || runtime.status == VpnState::connecting;
    if (!running || !runtime.activeUri || connKey(*runtime.activeUri) != oldKey)
        co_return;
    const QString remark = ConfigEntry::remarkFromUri(newUri);
    if (sameServer) {
        if (m_actions.relabelActive)
            m_actions.relabelActive(remark, newUri);
    } else if (m_actions.switchTo) {
        // Nothing after this wait touches the view, so the alive flag is not tested here; the
        // callers test it before refreshing.
        co_await m_actions.switchTo(ConfigEntry(remark, newUri));
    }
}

} // namespace zelvo
