import QtQuick
import Zelvonet

// One toast on screen: it fades and rises in over 260 ms, stays for `duration`, leaves the same
// way and then asks to be removed.
Item {
    id: root

    required property string message
    property string icon: "check_circle"
    property int duration: ZelvoTokens.durationToastShown
    property real progress
    property bool _leaving: false

    signal finished()

    readonly property real _t: 1 - Math.pow(1 - progress, 3)
    opacity: Math.max(0, Math.min(1, _t))
    transform: Translate { y: (1 - root._t) * 14 }
    implicitWidth: bubble.width
    implicitHeight: bubble.height

    function leave() {
        if (_leaving)
            return
        _leaving = true
        timer.stop()
        enter.stop()
        exit.start()
    }

    NumberAnimation on progress { id: enter; from: 0; to: 1; duration: ZelvoTokens.durationToast; running: true }
    NumberAnimation { id: exit; target: root; property: "progress"; to: 0; duration: ZelvoTokens.durationToast; onFinished: root.finished() }
    Timer { id: timer; interval: root.duration; running: true; onTriggered: root.leave() }

    TextMetrics {
        id: metrics
        text: root.message
        font.family: ZelvoTokens.fontFamily
        font.pixelSize: 14
        font.weight: 600
    }

    GlassCard {
        id: bubble
        radius: ZelvoTokens.radiusToast
        fill: ZelvoTokens.withAlpha(ZelvoTokens.surface, 0.92)
        readonly property real maxWidth: root.parent ? root.parent.width - 64 : 296
        readonly property real textWidth: Math.min(metrics.advanceWidth + 2, maxWidth - 32 - 17 - 9)
        width: textWidth + 32 + 17 + 9
        height: row.height + 22

        Row {
            id: row
            x: 16
            y: 11
            spacing: 9
            ZelvoIcon {
                id: glyph
                name: root.icon
                size: 17
                color: ZelvoTokens.accentLight
                anchors.verticalCenter: parent.verticalCenter
            }
            ZelvoText {
                id: label
                width: bubble.textWidth
                text: root.message
                font.pixelSize: 14
                font.weight: 600
                color: ZelvoTokens.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
