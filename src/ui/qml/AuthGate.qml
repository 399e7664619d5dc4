import QtQuick
import Zelvonet

// The start-up gate: the splash until the bootstrap finishes, then the dashboard, switched
// once with a 340 ms cross-fade.
Item {
    id: root

    required property AuthGateState gate

    property bool _begun: false
    property bool _dashboardReported: false
    readonly property int switchDuration: ZelvoTokens.durationGate

    SplashScreen {
        id: splash
        objectName: "splashScreen"
        anchors.fill: parent
        opacity: root.gate.ready ? 0 : 1
        visible: opacity > 0
        Behavior on opacity {
            NumberAnimation { duration: root.switchDuration; easing.type: Easing.OutCubic }
        }
    }

    Loader {
        id: dashboard
        anchors.fill: parent
        active: root.gate.ready
        opacity: root.gate.ready ? 1 : 0
        sourceComponent: DashboardScreen {
            objectName: "dashboardScreen"
            }
        Behavior on opacity {
            NumberAnimation { duration: root.switchDuration; easing.type: Easing.OutCubic }
        }
    }

    Loader {
        anchors.fill: parent
        active: dashboard.status === Loader.Error
        sourceComponent: ErrorView {
            // Through the context: Qt 6.4's loader cannot make bound components, so qmllint cannot
            // follow `dashboard` here.
            message: dashboard.sourceComponent ? dashboard.sourceComponent.errorString() : "" // qmllint disable unqualified
        }
    }

    // Re-created with new tokens after the gate opened: the dashboard at once, nothing again.
    Component.onCompleted: {
        if (root.gate.ready) {
            root._begun = true
            root._dashboardReported = true
        }
    }

    // The bootstrap starts after the first frame, so the splash is on screen before any wait.
    Connections {
        target: root.Window.window
        enabled: !root._begun || (dashboard.status === Loader.Ready && !root._dashboardReported)
        function onFrameSwapped() {
            if (!root._begun) {
                root._begun = true
                App.reportMilestone("splash shown")
                root.gate.begin()
            } else if (dashboard.status === Loader.Ready && !root._dashboardReported) {
                root._dashboardReported = true
                App.reportMilestone("dashboard shown")
            }
        }
    }
}
