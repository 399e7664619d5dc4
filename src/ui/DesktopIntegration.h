#pragma once

#include "tunnel/VpnCore.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;
class QWindow;

namespace zelvo {

// The desktop side of the app: the main window's size, position and close behaviour, and the
// tray icon whose menu and tooltip follow the tunnel state. One per process; main initialises
// it before the view tree exists and attaches it to the tunnel right after the container.
// Every way out of the app (the tray's "quit", a request from the system, closing the window
// with no tray to bring it back) goes through quit(); main then ends the event loop and takes
// the app down in order, calling shutdown() first.
class DesktopIntegration : public QObject
{
    Q_OBJECT
public:
    // What the tray shows of the tunnel.
    struct Runtime {
        VpnState status = VpnState::disconnected;
        std::optional<QString> activeRemark;
    };
    struct MenuItem {
        QString key; // empty for a separator
        QString label;
        bool enabled = false;
        bool isSeparator() const { return key.isEmpty(); }
        bool operator==(const MenuItem &) const = default;
    };

    static constexpr double kWidth = 360;
    static constexpr double kMinHeight = 640;
    static constexpr double kMaxHeight = 750;

    static DesktopIntegration &instance();

    explicit DesktopIntegration(QObject *parent = nullptr);
    ~DesktopIntegration() override;

    // The window for the given visible display size (nothing when the display query failed).
    static QSizeF fittedSize(std::optional<QSizeF> display);
    // The size for the primary screen of this process.
    static QSizeF fittedSize();
    // The logo at every raster size kept in the resources, for the window and the tray.
    static QIcon appIcon();
    // The tray menu for a runtime (nothing before attach).
    static QList<MenuItem> buildMenu(const std::optional<Runtime> &runtime);
    static QString statusLabel(const std::optional<Runtime> &runtime);
    static QString tooltip(const std::optional<Runtime> &runtime);

    // Tray set-up; runs once. Without a system tray (or without QApplication) only the state
    // is kept, so the menu can still be read; the icon is added once a tray is there when the
    // window is closed.
    void init();
    // Takes the root window: size, minimum size, title, centring. A close request hides it
    // while a system tray can bring it back, and quits otherwise.
    void setWindow(QWindow *window);
    // toggle: the tray's connect/disconnect (the shared connect toggle).
    void attach(std::function<void()> toggle);
    // Every new tunnel runtime.
    void setRuntime(const Runtime &runtime);

    // The current menu and tooltip, as the tray shows them.
    QList<MenuItem> menu() const { return m_items; }
    QString currentTooltip() const { return m_tooltip; }
    bool attached() const { return bool(m_toggle); }

    // Tray actions by key: "toggle_vpn", "show_hide", "quit"; others do nothing.
    void onMenuItemClick(const QString &key);
    void toggleWindow();
    void showWindow();
    // Ends the app: turns prevent-close off and asks for the end once (quitRequested). Nothing
    // is destroyed here: this runs inside the tray menu's own event handling.
    void quit();
    bool quitting() const { return m_quitting; }
    // Removes the tray icon and its menu, lets go of the window and of the toggle (the
    // container goes next). main calls it once the event loop has ended.
    void shutdown();

Q_SIGNALS:
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool trayAvailable();
    void createTray();
    void refreshMenu();
    void applyMenu();

    bool m_initialised = false;
    bool m_preventClose = true;
    bool m_quitting = false;
    bool m_applyPending = false;
    QList<MenuItem> m_shownItems; // what the tray menu holds now
    std::function<void()> m_toggle;
    std::optional<Runtime> m_runtime;
    QList<MenuItem> m_items;
    QString m_tooltip = QStringLiteral("Zelvonet");
    QPointer<QWindow> m_window;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
};

} // namespace zelvo
