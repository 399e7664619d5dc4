import QtQuick
import Zelvonet

// The big connect button: a coloured core with a slowly turning comet ring, the pull-to-connect
// arc and, while connected, a breathing glow. As the header collapses it morphs into a pill
// that shows the status label beside the icon. A tap emits `tapped`; the orb decides nothing.
Item {
    id: root

    property real size: 140
    // "disconnected", "connecting", "connected", "disconnecting" or "error".
    property string vpnState: "disconnected"
    property real pull: 0                  // 0..1.5; 1 = the pull-to-connect threshold
    property real collapse: 0              // 0 = round orb .. 1 = pill
    property real collapsedWidth: 200
    property real collapsedHeight: 40
    property string label: ""

    signal tapped()

    function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)) }
    function lerp(a, b, t) { return a + (b - a) * t }
    function easeInOutCubic(t) { return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2 }

    // The ring's turn 0..1, repeating every 8 s in every state (paused while nothing shows it).
    property real turn: 0
    // The bounce factor: 1 at rest, up to 1.22 after a state change.
    property real bounce: 1

    readonly property bool connected: vpnState === "connected"
    readonly property bool busy: vpnState === "connecting" || vpnState === "disconnecting"
    readonly property real breath: connected ? 0.5 + 0.5 * Math.sin(2 * Math.PI * turn) : 0
    readonly property real pullClamped: clamp(pull, 0, 1.5)
    readonly property real pull01: clamp(pull, 0, 1)
    readonly property real collapse01: clamp(collapse, 0, 1)
    readonly property real morph: easeInOutCubic(collapse01)
    readonly property real currentWidth: lerp(size, collapsedWidth, morph)
    readonly property real currentHeight: lerp(size, collapsedHeight, morph)
    // The label shows from a collapse of 0.55 on (measured on the un-eased fraction).
    readonly property real reveal: clamp((collapse01 - 0.55) / 0.45, 0, 1)
    readonly property real glyphSize: lerp(0.34 * size, 17, morph)
    readonly property real ringVisibility: clamp(1 - morph / 0.34, 0, 1)
    readonly property bool pressed: tap.pressed
    readonly property real orbScale: (pressed ? 0.94 : 1) * (1 + 0.08 * pull01) * bounce
    readonly property string glyph: pullClamped >= 1 ? "bolt" : "power_settings_new"
    readonly property bool bouncing: bounceAnimation.running
    readonly property bool turning: turnAnimation.running
    // Continuous animations run only while someone can see them.
    readonly property bool shown: visible && Window.visibility !== Window.Hidden
                                  && Window.visibility !== Window.Minimized

    implicitWidth: currentWidth
    implicitHeight: currentHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label.length > 0 ? label : vpnState
    Accessible.onPressAction: root.tapped()
    Keys.onSpacePressed: root.tapped()
    Keys.onReturnPressed: root.tapped()
    Keys.onEnterPressed: root.tapped()

    onVpnStateChanged: bounceAnimation.restart()

    // The turn advances ten times a second rather than every frame: a slow ambient motion
    // looks the same, and a shown but idle window then redraws ten times a second, not
    // sixty (the software renderer would otherwise keep a core busy).
    Timer {
        id: turnAnimation
        interval: 100
        repeat: true
        running: root.shown
        onTriggered: root.turn = (root.turn + interval / 8000) % 1
    }

    SequentialAnimation {
        id: bounceAnimation
        NumberAnimation {
            target: root; property: "bounce"; from: 1; to: 1.22
            duration: 620 * 0.28
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]   // ease-out
        }
        NumberAnimation {
            target: root; property: "bounce"; from: 1.22; to: 1
            duration: 620 * 0.72
            easing.type: Easing.OutElastic
            easing.amplitude: 1
            easing.period: 0.4
        }
    }

    Item {
        id: body
        anchors.centerIn: parent
        width: root.currentWidth
        height: root.currentHeight
        scale: root.orbScale

        // The halo and the comet in an item of their own: the slow turn repaints only this
        // square, not the core and its pill.
        OrbPainter {
            objectName: "orbRings"
            anchors.centerIn: parent
            part: OrbPainter.Rings
            // The rings (0.43 of the size as radius, a 3.5 px stroke) and a little room.
            width: Math.ceil(0.86 * root.size + 8)
            height: width
            visible: root.ringVisibility > 0
            turn: root.turn
            connected: root.connected
            morph: root.morph
            baseSize: root.size
            collapsedSize: Qt.size(root.collapsedWidth, root.collapsedHeight)
            strongColor: ZelvoTokens.accentStrong
        }

        OrbPainter {
            id: painter
            objectName: "orbPainter"
            part: OrbPainter.Body
            anchors.centerIn: parent
            // Fixed, so a morph never reallocates the texture; room for the rings and the glow.
            width: Math.max(root.size, root.collapsedWidth) + 12
            height: Math.max(root.size, root.collapsedHeight) + 12
            connected: root.connected
            breath: root.breath
            pull: root.pullClamped
            morph: root.morph
            baseSize: root.size
            collapsedSize: Qt.size(root.collapsedWidth, root.collapsedHeight)
            strongColor: ZelvoTokens.accentStrong
        }

        // Hover and keyboard focus, on the core's shape.
        Rectangle {
            readonly property real coreWidth: root.lerp(0.66 * root.size, root.currentWidth, root.morph)
            readonly property real coreHeight: root.lerp(0.66 * root.size, root.currentHeight, root.morph)
            anchors.centerIn: parent
            width: coreWidth + (root.activeFocus ? 6 : 0)
            height: coreHeight + (root.activeFocus ? 6 : 0)
            radius: height / 2
            visible: hover.hovered || root.activeFocus
            color: hover.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
            border.width: root.activeFocus ? 2 : 0
            border.color: ZelvoTokens.accentLight
        }

        ProgressRing {
            objectName: "orbSpinner"
            anchors.centerIn: parent
            width: root.glyphSize
            height: root.glyphSize
            strokeWidth: 3
            color: "white"
            visible: root.busy
        }

        Row {
            anchors.centerIn: parent
            spacing: 7
            visible: !root.busy

            ZelvoIcon {
                objectName: "orbGlyph"
                anchors.verticalCenter: parent.verticalCenter
                name: root.glyph
                size: root.glyphSize
                color: "white"
            }

            // The label slides out of the icon: its end shows first, cut to `reveal` of its width.
            Item {
                objectName: "orbLabelClip"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.reveal > 0
                width: labelText.width * root.reveal
                height: labelText.height
                clip: true

                Text {
                    textFormat: Text.PlainText
                    id: labelText
                    objectName: "orbLabel"
                    anchors.right: parent.right
                    width: Math.min(implicitWidth, Math.max(0, root.currentWidth - root.glyphSize - 7 - 28))
                    text: root.label
                    color: "white"
                    opacity: root.reveal
                    font.family: ZelvoTokens.fontFamily
                    font.pixelSize: 13
                    font.weight: 700
                    font.letterSpacing: 0.1
                    maximumLineCount: 1
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
            }
        }

        TapHandler {
            // Takes the press, so nothing underneath reacts to the same click.
            gesturePolicy: TapHandler.ReleaseWithinBounds
            id: tap
            longPressThreshold: 3600   // a slow press is still a tap
            onTapped: root.tapped()
        }
        HoverHandler {
            id: hover
            cursorShape: Qt.PointingHandCursor
        }
    }
}
