pragma ComponentBehavior: Bound
import QtQuick
import Zelvonet

// Three equal segments on a rounded band; the selected one has a rounded accent fill and its
// label in the accent (ZelvoTokens.accentTextOn). Arrow keys move the selection when the control has focus.
Item {
    id: root

    required property var labels
    property int current: 0

    // The selected label on its fill (the strong accent at 22 % over the band on a card).
    readonly property color _selectedText: ZelvoTokens.accentTextOn(
        ZelvoTokens.tintOver(ZelvoTokens.accentStrong, 0.22, ZelvoTokens.blend(Qt.rgba(1, 1, 1, 0.04), ZelvoTokens.cardBase)), false)

    signal selected(int index)

    implicitHeight: 44
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTabList
    function step(by) { root.selected(Math.max(0, Math.min(root.labels.length - 1, root.current + by))) }
    Keys.onLeftPressed: step(Tr.rtl ? 1 : -1)
    Keys.onRightPressed: step(Tr.rtl ? -1 : 1)

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Qt.rgba(1, 1, 1, 0.04)
    }
    FocusRing { radius: 20 }

    Rectangle {
        objectName: "segmentFill"
        readonly property real segmentWidth: (root.width - 8) / root.labels.length
        x: 4 + (Tr.rtl ? root.labels.length - 1 - root.current : root.current) * segmentWidth
        y: 4
        width: segmentWidth
        height: root.height - 8
        radius: 12
        color: Qt.rgba(ZelvoTokens.accentStrong.r, ZelvoTokens.accentStrong.g, ZelvoTokens.accentStrong.b, 0.22)
        Behavior on x { NumberAnimation { duration: ZelvoTokens.durationPress * 2; easing.type: Easing.OutCubic } }
    }

    Row {
        x: 4
        y: 4
        width: root.width - 8
        height: root.height - 8
        Repeater {
            model: root.labels
            Item {
                id: segment
                required property string modelData
                required property int index
                objectName: "segment" + index
                width: (root.width - 8) / root.labels.length
                height: parent.height
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData
                Accessible.selected: index === root.current
                Accessible.onPressAction: root.selected(index)
                ZelvoText {
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 8)
                    text: segment.modelData
                    font.pixelSize: 13
                    font.weight: segment.index === root.current ? 700 : 500
                    color: segment.index === root.current ? root._selectedText : ZelvoTokens.textSecondary
                    fit: true
                    horizontalAlignment: Text.AlignHCenter
                }
                TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: root.selected(segment.index) }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }
}
