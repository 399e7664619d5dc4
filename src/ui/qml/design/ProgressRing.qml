import QtQuick
import Zelvonet

// An indeterminate circular progress indicator: a rotating arc. It turns only while it can be
// seen: not when it or an item above it is hidden, nor while its window is hidden (in the tray)
// or minimised.
Item {
    id: root

    property real strokeWidth: 2.4
    property color color: "#A78BFA"
    readonly property bool spinning: spin.running

    // Drawn once; the animator turns the item without repainting it.
    Arc {
        anchors.fill: parent
        color: root.color
        strokeWidth: root.strokeWidth
        sweep: 270

        RotationAnimator on rotation {
            id: spin
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.visible && root.Window.visibility !== Window.Hidden
                     && root.Window.visibility !== Window.Minimized
        }
    }
}
