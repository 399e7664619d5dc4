pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Zelvonet

// The editor's tab bar: equal tabs with 13 px labels (bold accent when current, the secondary
// colour otherwise) and a 2.4 px accent indicator under the current one that
// slides between tabs. A click, Space or Enter selects a tab.
Item {
    id: root

    required property var labels
    property int current: 0
    // The light accent reads on dark glass; on the light theme the strong one does.
    readonly property color _accent: ZelvoTokens.dark ? ZelvoTokens.accentLight : ZelvoTokens.accentStrong

    signal selected(int index)

    implicitHeight: 42

    Row {
        id: row
        anchors.fill: parent
        Repeater {
            id: tabs
            model: root.labels
            Item {
                id: tab
                required property int index
                required property string modelData
                readonly property bool isCurrent: root.current === index
                objectName: "editorTab" + index
                width: row.width / Math.max(1, root.labels.length)
                height: row.height
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData
                Accessible.selected: isCurrent
                Accessible.onPressAction: root.selected(index)
                activeFocusOnTab: true
                Keys.onSpacePressed: root.selected(index)
                Keys.onReturnPressed: root.selected(index)
                Keys.onEnterPressed: root.selected(index)

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 2
                    radius: 10
                    color: Qt.rgba(1, 1, 1, tabTap.pressed ? 0.06 : 0.03)
                    visible: tabTap.pressed || tabHover.hovered
                }
                FocusRing { gap: -2; radius: 10 }
                Text {
                    anchors.centerIn: parent
                    text: tab.modelData
                    textFormat: Text.PlainText
                    width: Math.min(implicitWidth, tab.width - 8)
                    elide: Text.ElideRight
                    color: tab.isCurrent ? ZelvoTokens.accentTextOn(ZelvoTokens.cardBase, false) : ZelvoTokens.textSecondary
                    font.family: ZelvoTokens.fontFamily
                    font.pixelSize: 13
                    font.weight: tab.isCurrent ? 700 : 600
                    Behavior on color { ColorAnimation { duration: ZelvoTokens.durationPress } }
                }
                TapHandler { id: tabTap; gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: root.selected(tab.index) }
                HoverHandler { id: tabHover; cursorShape: Qt.PointingHandCursor }
            }
        }
    }

    Rectangle {
        objectName: "tabIndicator"
        readonly property real tabWidth: root.width / Math.max(1, root.labels.length)
        readonly property int visualIndex: root.LayoutMirroring.enabled ? root.labels.length - 1 - root.current : root.current
        x: visualIndex * tabWidth
        width: tabWidth
        // 2.4 thick, snapped to whole device pixels so that both edges are sharp and even.
        height: Math.max(1, Math.round(2.4 * Screen.devicePixelRatio)) / Screen.devicePixelRatio
        anchors.bottom: parent.bottom
        color: root._accent
        Behavior on x { NumberAnimation { duration: ZelvoTokens.durationToast; easing.type: Easing.OutCubic } }
    }
}
