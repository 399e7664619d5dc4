import QtQuick
import Zelvonet

// Pings a whole group: a refresh icon that spins (one turn per 900 ms) in the light accent while
// the group is being pinged, and then takes no taps.
Item {
    id: root

    property bool busy: false
    readonly property bool spinning: spin.running
    readonly property bool shown: visible && Window.visibility !== Window.Hidden
                                  && Window.visibility !== Window.Minimized

    signal clicked()

    implicitWidth: 18 + 2 * 6
    implicitHeight: 18 + 2 * 6
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: Tr.t("ping")
    Accessible.onPressAction: root.activate()
    Keys.onSpacePressed: root.activate()
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()

    function activate() {
        if (!busy)
            clicked()
    }

    // The round press ripple (radius 18), the hover state and the keyboard focus.
    Rectangle {
        anchors.centerIn: parent
        width: 36
        height: 36
        radius: 18
        color: tap.pressed ? ZelvoTokens.withAlpha(ZelvoTokens.accentStrong, 0.16)
                           : hover.hovered && !root.busy ? ZelvoTokens.withAlpha(ZelvoTokens.textPrimary, 0.06)
                                                         : "transparent"
        border.width: root.activeFocus ? 1.4 : 0
        border.color: ZelvoTokens.accentLight
    }

    ZelvoIcon {
        id: icon
        objectName: "pingIcon"
        anchors.centerIn: parent
        name: "refresh"
        size: 18
        color: root.busy ? ZelvoTokens.accentLight : ZelvoTokens.textSecondary

        RotationAnimator on rotation {
            id: spin
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.busy && root.shown
            onRunningChanged: if (!running && !root.busy) icon.rotation = 0
        }
    }

    TapHandler {
        // Takes the press, so nothing underneath reacts to the same click.
        gesturePolicy: TapHandler.ReleaseWithinBounds
        id: tap
        enabled: !root.busy
        onTapped: root.clicked()
    }
    HoverHandler {
        id: hover
        enabled: !root.busy
        cursorShape: Qt.PointingHandCursor
    }
}
