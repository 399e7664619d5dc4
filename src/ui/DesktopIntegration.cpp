#include "ui/DesktopIntegration.h"

#include "util/Log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

namespace zelvo {

DesktopIntegration &DesktopIntegration::instance()
{
    static DesktopIntegration *single = new DesktopIntegration; // lives until the process ends
    return *single;
}

DesktopIntegration::DesktopIntegration(QObject *parent)
    : QObject(parent)
{
    m_items = buildMenu(std::nullopt);
}

DesktopIntegration::~DesktopIntegration() = default;

QSizeF DesktopIntegration::fittedSize(std::optional<QSizeF> display)
{
    if (!display || !display->isValid() || display->isEmpty())
        return {kWidth, kMaxHeight};
    const double width = std::clamp(std::min(kWidth, display->width() * 0.9), kWidth, kWidth);
    const double height = std::clamp(std::min(kMaxHeight, display->height() * 0.9), kMinHeight, kMaxHeight);
    return {width, height};
}

QSizeF DesktopIntegration::fittedSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return fittedSize(std::nullopt);
    QSizeF size = screen->availableSize();
    if (size.isEmpty())
        size = screen->size();
    return fittedSize(size);
}

QString DesktopIntegration::statusLabel(const std::optional<Runtime> &runtime)
{
    if (!runtime)
        return QStringLiteral("Zelvonet");
    switch (runtime->status) {
    case VpnState::disconnected:
        return QStringLiteral("Not connected");
    case VpnState::connecting:
        return QStringLiteral("Connecting…");
    case VpnState::connected:
        return QStringLiteral("Connected");
    case VpnState::disconnecting:
        return QStringLiteral("Disconnecting…");
    case VpnState::error:
        return QStringLiteral("Error");
    }
    return QStringLiteral("Zelvonet");
}

QList<DesktopIntegration::MenuItem> DesktopIntegration::buildMenu(const std::optional<Runtime> &runtime)
{
    QList<MenuItem> items;
    items.append({QStringLiteral("status"), statusLabel(runtime), false});
    if (runtime && runtime->activeRemark)
        items.append({QStringLiteral("status_config"), QStringLiteral("  ") + *runtime->activeRemark, false});
    items.append(MenuItem{});
    const bool connected = runtime && runtime->status == VpnState::connected;
    const bool busy = runtime && (runtime->status == VpnState::connecting || runtime->status == VpnState::disconnecting);
    items.append({QStringLiteral("toggle_vpn"), connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"),
                  runtime.has_value() && !busy});
    items.append(MenuItem{});
    items.append({QStringLiteral("show_hide"), QStringLiteral("Show / Hide Zelvonet"), true});
    items.append(MenuItem{});
    items.append({QStringLiteral("quit"), QStringLiteral("Quit Zelvonet"), true});
    return items;
}

QString DesktopIntegration::tooltip(const std::optional<Runtime> &runtime)
{
    QString text = QStringLiteral("Zelvonet · ") + statusLabel(runtime);
    if (runtime && runtime->activeRemark)
        text += QStringLiteral(" · ") + *runtime->activeRemark;
    return text;
}

QIcon DesktopIntegration::appIcon()
{
    // Raster sizes rather than the SVG: they need no SVG icon engine on the system, and small
    // sizes stay as drawn.
    QIcon icon;
    for (const int size : {16, 20, 24, 32, 40, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/brand/zelvo_icon_%1.png").arg(size), QSize(size, size));
    return icon;
}

bool DesktopIntegration::trayAvailable()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable();
}

void DesktopIntegration::init()
{
    if (m_initialised)
        return;
    m_initialised = true;
    if (!trayAvailable()) {
        logLine(QStringLiteral("[shell] no system tray; the window alone"));
        return;
    }
    createTray();
}

void DesktopIntegration::createTray()
{
    if (m_tray)
        return;
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setIcon(appIcon());
    m_tray->setToolTip(QStringLiteral("Zelvonet"));
    m_menu = std::make_unique<QMenu>();
    m_tray->setContextMenu(m_menu.get());
    m_shownItems.clear();
    applyMenu();
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            showWindow();
    });
    m_tray->show();
}

void DesktopIntegration::setWindow(QWindow *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!window)
        return;
    const QSizeF size = fittedSize();
    window->setTitle(QStringLiteral("Zelvonet"));
    window->setMinimumSize(QSize(int(kWidth), int(kMinHeight)));
    window->resize(size.toSize());
    if (const QScreen *screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->installEventFilter(this);
    // Closing the window decides by itself whether the app ends (see eventFilter).
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

bool DesktopIntegration::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::Close || !m_preventClose)
        return QObject::eventFilter(watched, event);
    // Whether a tray is there can change while the app runs (a panel started or ended), so it
    // is asked at each close. A tray that appeared after start-up gets the icon now, so the
    // hidden window can be brought back.
    if (trayAvailable()) {
        createTray();
        event->ignore();
        m_window->hide();
        return true;
    }
    // Nothing could bring a hidden window back: closing it ends the app.
    quit();
    return QObject::eventFilter(watched, event);
}

void DesktopIntegration::attach(std::function<void()> toggle)
{
    m_toggle = std::move(toggle);
}

void DesktopIntegration::setRuntime(const Runtime &runtime)
{
    m_runtime = runtime;
    refreshMenu();
}

void DesktopIntegration::refreshMenu()
{
    m_items = buildMenu(m_toggle ? m_runtime : std::nullopt);
    m_tooltip = tooltip(m_toggle ? m_runtime : std::nullopt);
    // The tray menu is changed from the event loop, never inside the handling of one of its own
    // actions (a toggle may bring a new runtime before its action returns), where its actions
    // must stay alive.
    if (!m_menu || m_applyPending)
        return;
    m_applyPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_applyPending = false;
        applyMenu();
    }, Qt::QueuedConnection);
}

void DesktopIntegration::applyMenu()
{
    if (!m_menu)
        return;
    m_tray->setToolTip(m_tooltip);
    // Every poll of a running tunnel brings a runtime; rebuilding an unchanged menu would close
    // it under the user's pointer.
    if (m_items == m_shownItems)
        return;
    m_shownItems = m_items;
    m_menu->clear();
    for (const MenuItem &item : std::as_const(m_items)) {
        if (item.isSeparator()) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(item.label);
        action->setEnabled(item.enabled);
        const QString key = item.key;
        connect(action, &QAction::triggered, this, [this, key] { onMenuItemClick(key); });
    }
}

void DesktopIntegration::onMenuItemClick(const QString &key)
{
    if (key == QLatin1String("toggle_vpn")) {
        if (m_toggle)
            m_toggle();
    } else if (key == QLatin1String("show_hide")) {
        toggleWindow();
    } else if (key == QLatin1String("quit")) {
        quit();
    }
}

void DesktopIntegration::toggleWindow()
{
    if (!m_window)
        return;
    if (m_window->isVisible())
        m_window->hide();
    else
        showWindow();
}

void DesktopIntegration::showWindow()
{
    if (!m_window)
        return;
    // A minimised window comes back as it was before.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void DesktopIntegration::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    m_preventClose = false;
    logLine(QStringLiteral("[shell] quitting"));
    // Destroying the menu here, inside its own action's handling, corrupted the heap: Qt's menu
    // code still writes to itself after the action returns. The tray goes in shutdown().
    Q_EMIT quitRequested();
}

void DesktopIntegration::shutdown()
{
    m_preventClose = false;
    m_toggle = nullptr;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    if (m_tray)
        m_tray->hide();
    m_tray.reset();
    m_menu.reset();
    m_shownItems.clear();
}

} // namespace zelvo
