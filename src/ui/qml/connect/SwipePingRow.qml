import QtQuick
import Zelvonet

// Wraps a config row so that dragging it sideways pings it: leftward in left-to-right layouts,
// rightward in right-to-left ones. Past the trigger distance the row is armed; letting go while
// armed emits `triggered` once, and the row springs back in every case. Behind the row a
// refresh icon fades in at the uncovered edge (a spinner while the row is being pinged).
//
// The wrapper's pointer area is the only one over the row: it passes taps and long presses on
// as `tapped(x, y)` and `longPressed()` in the wrapper's coordinates, and lets vertical drags and
// drags toward the other side go to the list or the pages around it.
Item {
    id: root

    property bool busy: false
    property real triggerDistance: 56
    property real maxDrag: 72
    property bool rightToLeft: LayoutMirroring.enabled
    default property alias content: slider.data

    signal triggered()
    signal tapped(real x, real y)
    signal longPressed()

    // Drag state: the distance the row is shifted, and whether letting go now pings.
    property real distance: 0
    property bool armed: false
    readonly property real progress: clamp(distance / triggerDistance, 0, 1.5)
    readonly property bool dragging: recognizer.accepted
    readonly property bool springing: springBack.running
    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed

    function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)) }

    // A movement of the drag, toward the allowed side when positive.
    function dragUpdate(delta) {
        if (busy)
            return
        springBack.stop()
        const next = clamp(distance + delta, 0, maxDrag)
        if (next === distance)
            return
        if (distance < triggerDistance && triggerDistance <= next && !armed) {
            armed = true
            ZelvoHaptics.selection()
        }
        if (next < triggerDistance && armed)
            armed = false
        distance = next
    }

    // The end (or cancel) of a drag: ping once if armed, then spring back. While the row is
    // busy nothing fires, but a row left shifted still springs back.
    function dragEnd() {
        const fire = armed && !busy
        armed = false
        if (fire) {
            ZelvoHaptics.medium()
            triggered()
        }
        if (distance > 0) {
            springBack.stop()
            springBack.from = distance
            springBack.start()
        }
    }

    implicitWidth: slider.childrenRect.width
    implicitHeight: slider.childrenRect.height
    clip: true

    DirectionalDragRecognizer {
        id: recognizer
        direction: root.rightToLeft ? 1 : -1
    }

    // d = remembered × (1 − easeOutCubic(t)).
    NumberAnimation {
        id: springBack
        target: root
        property: "distance"
        to: 0
        duration: 240
        easing.type: Easing.OutCubic
    }

    Item {
        id: indicator
        objectName: "swipeIndicator"
        anchors.verticalCenter: parent.verticalCenter
        x: root.rightToLeft ? 14 : root.width - 14 - width
        width: 22
        height: 22
        opacity: root.clamp(root.progress * 1.6, 0, 1)
        visible: opacity > 0.001
        Behavior on opacity { NumberAnimation { duration: ZelvoTokens.durationPress } }

        ProgressRing {
            anchors.centerIn: parent
            width: 16
            height: 16
            strokeWidth: 2
            color: ZelvoTokens.accentLight
            visible: root.busy
        }
        ZelvoIcon {
            objectName: "swipeIcon"
            anchors.centerIn: parent
            visible: !root.busy
            name: "refresh"
            size: root.progress >= 1 ? 22 : 20
            color: root.progress >= 1 ? "#2BE0A8" : ZelvoTokens.accentLight
        }
    }

    Item {
        id: slider
        objectName: "swipeSlider"
        width: root.width
        height: root.height
        x: root.rightToLeft ? root.distance : -root.distance
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        pressAndHoldInterval: 500

        property real pressX: 0
        property real pressY: 0
        property bool moved: false
        property bool longFired: false

        onPressed: (mouse) => {
            pressX = mouse.x
            pressY = mouse.y
            moved = false
            longFired = false
            preventStealing = false
            recognizer.down(mouse.x, mouse.y)
        }
        onPositionChanged: (mouse) => {
            if (!pressed)
                return
            const slop = Qt.styleHints.startDragDistance
            if (Math.abs(mouse.x - pressX) > slop || Math.abs(mouse.y - pressY) > slop)
                moved = true
            if (!recognizer.move(mouse.x, mouse.y) || !recognizer.accepted)
                return
            // Ours from here on: neither the list nor the pages may take the pointer.
            preventStealing = true
            root.dragUpdate(recognizer.delta)
        }
        onReleased: (mouse) => {
            const wasDrag = recognizer.accepted
            recognizer.release()
            preventStealing = false
            if (wasDrag)
                root.dragEnd()
            else if (!moved && !longFired)
                root.tapped(mouse.x, mouse.y)
        }
        onCanceled: {
            const wasDrag = recognizer.accepted
            recognizer.release()
            preventStealing = false
            if (wasDrag)
                root.dragEnd()
        }
        onPressAndHold: {
            if (moved || recognizer.accepted)
                return
            longFired = true
            root.longPressed()
        }
    }
}
