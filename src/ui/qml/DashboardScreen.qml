import QtQuick
import QtQuick.Window
import Zelvonet

// The home screen: the Connect and Settings tabs, both alive side by side with only the
// selected one shown (Settings from just after the first frame), under the floating navigation
// bar. After its first frame it starts the announcement check, link intake and a heartbeat; the
// window's visibility pauses and resumes the app.
Item {
    id: root
    objectName: "dashboardScreen"

    readonly property DashboardServices services: App.dashboard
    readonly property int tab: services.tab
    readonly property var tabs: [
        { label: Tr.t("tabConnect"), icon: "bolt" },
        { label: Tr.t("tabSettings"), icon: "settings" }
    ]
    property bool _started: false
    property bool _away: false

    AdaptiveColumn {
        anchors.fill: parent

        ConnectScreen {
            objectName: "connectScreen"
            anchors.fill: parent
            visible: root.tab === 0
        }
        // Made with the dashboard when it opens on Settings; otherwise made once the first
        // frame is out, a piece per frame, and made at once if Settings is chosen before that.
        Loader {
            anchors.fill: parent
            visible: root.tab === 1
            active: root.tab === 1 || root._started
            asynchronous: root.tab !== 1
            sourceComponent: Component {
                SettingsScreen { objectName: "settingsScreen" }
            }
        }
    }

    LiquidNav {
        objectName: "liquidNav"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: ZelvoTokens.navBottomGap
        tabs: root.tabs
        selectedIndex: root.tab
        rightToLeft: Tr.rtl
        onSelected: (index) => root.services.tab = index
    }

    // The announcement dialog is made when the first announcement is shown.
    function showAnnouncement(a) { popups.sheet(announcementDialog).show(a) }
    PopupShelf { id: popups }
    Component {
        id: announcementDialog
        AnnouncementDialog { objectName: "announcementDialog" }
    }

    Connections {
        target: root.services
        function onAnnouncementReady(a) { root.showAnnouncement(a) }
    }

    // Links from outside and dropped configs tell their outcome while the dashboard is shown.
    // Dropped text or local text files are imported like a paste; remote addresses are ignored.
    Component.onCompleted: App.links.mount()
    Component.onDestruction: App.links.unmount()
    Connections {
        target: App.links
        function onToast(message, icon, duration) { ZelvoToast.show(message, icon, duration) }
    }
    DropArea {
        objectName: "configDropArea"
        anchors.fill: parent
        onEntered: (drag) => { drag.accepted = drag.hasText || drag.hasUrls }
        onDropped: (drop) => {
            drop.acceptProposedAction()
            App.links.importDropped(drop.hasText ? drop.text : "", drop.hasUrls ? drop.urls : [])
        }
    }

    // The three tasks after the first frame, once per dashboard.
    Connections {
        target: root.Window.window
        enabled: !root._started
        function onFrameSwapped() {
            root._started = true
            Qt.callLater(() => root.services.afterFirstFrame(true)) // qmllint disable type
        }
    }

    // Hidden or minimised is paused; shown again is resumed.
    Connections {
        target: root.Window.window
        function onVisibilityChanged(visibility) {
            if (visibility === Window.Hidden || visibility === Window.Minimized) {
                root._away = true
                root.services.paused()
            } else if (root._away) {
                root._away = false
                root.services.resumed()
            }
        }
    }
}
