import QtQuick
import Zelvonet

// One navigation item: its icon over its label; white and larger when lit. Taps are handled by
// the bar; from the keyboard the item is reached with Tab and Space or Enter emits `activated`.
Item {
    id: root

    required property string label
    required property string icon
    required property bool lit

    signal activated()

    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.selectable: true
    Accessible.selected: lit
    Accessible.onPressAction: root.activated()
    activeFocusOnTab: true
    Keys.onSpacePressed: root.activated()
    Keys.onReturnPressed: root.activated()
    Keys.onEnterPressed: root.activated()

    Rectangle {
        anchors.fill: parent
        anchors.margins: 3
        radius: 18
        color: Qt.rgba(1, 1, 1, 0.06)
        visible: hover.hovered && !root.lit
    }
    FocusRing { gap: -1; radius: 18 }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }

    Column {
        anchors.centerIn: parent
        spacing: 2

        ZelvoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 20
            color: root.lit ? "white" : ZelvoTokens.textSecondary
            scale: root.lit ? 1.12 : 1
            Behavior on scale { NumberAnimation { duration: ZelvoTokens.durationSlide; easing.type: Easing.OutBack } }
        }
        // The 66 px slot holds "Connect" in every language: a longer label is drawn smaller.
        ZelvoText {
            objectName: "navLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.width - 6    // the pill's width
            text: root.label
            font.pixelSize: 10
            font.weight: root.lit ? 700 : 500
            color: root.lit ? "white" : ZelvoTokens.textSecondary
            fit: true
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
