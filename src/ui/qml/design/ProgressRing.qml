import QtQuick
import Zelvonet
import QtQuick.Shapes

// An indeterminate circular progress indicator: a rotating arc. It turns only while it can be
// seen: not when it or an item above it is hidden, nor while its window is hidden (in the tray)
// or minimised.
Item {
    id: root

    property real strokeWidth: 2.4
    property color color: "#A78BFA"
    readonly property bool spinning: spin.running

    Shape {
        anchors.fill: parent

        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: (root.width - root.strokeWidth) / 2
                radiusY: (root.height - root.strokeWidth) / 2
                startAngle: 0
                sweepAngle: 270
            }
        }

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
