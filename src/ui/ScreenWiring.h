#pragma once

// Hands the container's services to the screens' adaptors: backup export and restore to the
// settings screen, the announcement check, heartbeat and resume refresh to the dashboard.

#include "library/Backup.h"

#include <QObject>

namespace zelvo {

class ConnectView;
class ManageView;
class DashboardServices;
class ServiceContainer;
class SettingsView;

// The system clipboard, for backup export.
class SystemClipboard : public Clipboard
{
public:
    void setText(const QString &text) override;
};

// The clipboard must outlive the views' use of it.
void connectScreens(ServiceContainer &container, SettingsView &settings, DashboardServices &dashboard,
                    Clipboard &clipboard);

// The connect screen's logic over the container's services: the configs controller (created when
// the screen first appears), the ad gate for connects, and the tunnel's state.
ConnectView *createConnectView(ServiceContainer &container, QObject *parent);

// The manage sheet's logic over the library's controllers and the system clipboard.
ManageView *createManageView(ServiceContainer &container, QObject *parent);

} // namespace zelvo
