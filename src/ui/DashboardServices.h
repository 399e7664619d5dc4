#pragma once

#include "backend/Announcement.h"

#include <QDateTime>
#include <QObject>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace zelvo {

// What the dashboard starts and reacts to: the selected tab (dashboardTabProvider), the work
// after its first frame (announcement check, link intake, heartbeat) and pause/resume. The
// services it calls arrive as functions that the container wires, so the dashboard works
// before and without each of them.
class DashboardServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use App.dashboard")
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
public:
    struct Hooks {
        std::function<QCoro::Task<std::optional<Announcement>>()> fetchAnnouncement;
        std::function<void()> startLinkIntake;
        std::function<void()> heartbeat;                       // not awaited
        std::function<void(qint64 pausedMs)> autoRefreshOnResume;
        std::function<QDateTime()> clock;                      // default: the system clock
    };

    explicit DashboardServices(QObject *parent = nullptr);

    void setHooks(Hooks hooks);

    int tab() const { return m_tab; }
    void setTab(int tab);

    // The three tasks after the dashboard's first frame, in order. mounted: whether the
    // dashboard still exists; without it only the heartbeat is sent.
    Q_INVOKABLE void afterFirstFrame(bool mounted = true);
    // Application lifecycle, driven by the window's visibility.
    Q_INVOKABLE void paused();
    Q_INVOKABLE void resumed();

    // Whether a remotely supplied address may be handed to the system's default handler: only
    // absolute http and https URLs with a host.
    static bool isOpenableUrl(const QString &url);
    // Opens the URL with the default handler when it is openable; false otherwise.
    Q_INVOKABLE bool openExternalUrl(const QString &url);

    static QVariantMap announcementMap(const Announcement &a);

Q_SIGNALS:
    void tabChanged();
    // An announcement to show (id, title, body, buttonLabel, buttonUrl, dismissible, hasButton).
    void announcementReady(const QVariantMap &announcement);

private:
    QCoro::Task<> checkAnnouncement();
    QDateTime now() const;

    Hooks m_hooks;
    int m_tab = 0;
    std::optional<QDateTime> m_pausedAt;
    bool m_firstFrameDone = false;
};

} // namespace zelvo
