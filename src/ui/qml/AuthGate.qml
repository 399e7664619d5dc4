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
    // The dashboard and all its screens are compiled only once the splash is on screen, so the
    // first frame waits for the splash alone.
    property Component _dashboardComponent: null

    function prepareDashboard() {
        if (!root._dashboardComponent)
            root._dashboardComponent = Qt.createComponent(Qt.resolvedUrl("DashboardScreen.qml"), Component.PreferSynchronous, root)
    }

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
        sourceComponent: root._dashboardComponent
        Behavior on opacity {
            NumberAnimation { duration: root.switchDuration; easing.type: Easing.OutCubic }
        }
    }

    // A dashboard that cannot be built shows its error instead; the error view is loaded only then.
    Loader {
        id: failure
        anchors.fill: parent
        active: dashboard.status === Loader.Error
        onActiveChanged: root.showFailure()
    }

    function showFailure() {
        if (failure.active && !failure.item) {
            const component = root._dashboardComponent
            failure.setSource("ErrorView.qml", { message: component ? component.errorString() : "" })
        }
    }

    // Re-created with new tokens after the gate opened: the dashboard at once, nothing again.
    Component.onCompleted: {
        if (root.gate.ready) {
            root._begun = true
            root._dashboardReported = true
            root.prepareDashboard()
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
                // The bootstrap first: its waits overlap the compilation.
                root.gate.begin()
                root.prepareDashboard()
            } else if (dashboard.status === Loader.Ready && !root._dashboardReported) {
                root._dashboardReported = true
                App.reportMilestone("dashboard shown")
            }
        }
    }
}
