/*
 * Runs the dashboard's side work through optional hooks, testing each one before it is called, so
 * a missing hook skips its step. The first frame starts the announcement fetch, whose result
 * reaches the view later as a signal, while pausing and resuming measure the time away for the
 * refresh hook.
 */
#include "DashboardServices.h"

#include "util/Log.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace zelvo {

DashboardServices::DashboardServices(QObject *parent)
    : QObject(parent)
{
}

void DashboardServices::setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

void DashboardServices::setTab(int tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
}

QDateTime DashboardServices::now() const
{
    return m_hooks.clock ? m_hooks.clock() : QDateTime::currentDateTime();
}

void DashboardServices::afterFirstFrame(bool mounted)
{
    if (m_firstFrameDone)
        return;
    // Set whether or not the dashboard is mounted: a first call with mounted false uses up the one
    // run, and a later call with true does nothing.
    m_firstFrameDone = true;
    if (mounted && m_hooks.fetchAnnouncement)
        checkAnnouncement();
    if (mounted && m_hooks.startLinkIntake)
        m_hooks.startLinkIntake();
    if (m_hooks.heartbeat)
        m_hooks.heartbeat();
}

QCoro::Task<> DashboardServices::checkAnnouncement()
{
    // The object may be destroyed while the fetch is suspended, so after the co_await no member
    // may be touched until self has been checked.
    QPointer<DashboardServices> self(this);
    const std::optional<Announcement> a = co_await m_hooks.fetchAnnouncement();
    if (!self || !a)
        co_return;
    Q_EMIT announcementReady(announcementMap(*a));
}

void DashboardServices::paused()
{
    // A repeated pause keeps the earliest time: paused at 10:00:00 and again at 10:00:05, then
    // resumed at 10:00:30, gives 30000 ms.
    if (!m_pausedAt)
        m_pausedAt = now();
}

void DashboardServices::resumed()
{
    if (m_hooks.heartbeat)
        m_hooks.heartbeat();
    if (!m_pausedAt)
        return;
    const qint64 elapsed = m_pausedAt->msecsTo(now());
    // Cleared before the hook runs, so another resume without a new pause sends only the
    // heartbeat.
    m_pausedAt.reset();
    if (m_hooks.autoRefreshOnResume)
        m_hooks.autoRefreshOnResume(elapsed);
}

bool DashboardServices::isOpenableUrl(const QString &url)
{
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool DashboardServices::openExternalUrl(const QString &url)
{
    if (!isOpenableUrl(url)) {
        logLine(QStringLiteral("[announcement] button address not opened"));
        return false;
    }
    return QDesktopServices::openUrl(QUrl(url.trimmed(), QUrl::StrictMode));
}

QVariantMap DashboardServices::announcementMap(const Announcement &a)
{
    return {
        {QStringLiteral("id"), a.id},
        {QStringLiteral("title"), a.title},
        {QStringLiteral("body"), a.body},
        {QStringLiteral("buttonLabel"), a.buttonLabel},
        {QStringLiteral("buttonUrl"), a.buttonUrl},
        {QStringLiteral("dismissible"), a.dismissible},
        {QStringLiteral("hasButton"), a.hasButton()},
    };
}

} // namespace zelvo
