import QtQuick
import Zelvonet

// A row with a switch: icon, title above a subtitle, the switch at the end.
Item {
    id: root

    required property string icon
    required property string title
    required property string subtitle
    required property bool checked

    signal toggled(bool on)

    width: parent ? parent.width : 0
    implicitHeight: Math.max(texts.implicitHeight, 28) + 16

    ZelvoIcon {
        id: glyph
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 20
        color: ZelvoTokens.accentLight
    }

    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: 12
        anchors.right: toggle.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter

        ZelvoText {
            width: parent.width
            text: root.title
            font.weight: 600
            horizontalAlignment: Text.AlignLeft
        }
        ZelvoText {
            width: parent.width
            text: root.subtitle
            font.pixelSize: 12
            color: ZelvoTokens.textSecondary
            horizontalAlignment: Text.AlignLeft
        }
    }

    ZelvoSwitch {
        id: toggle
        objectName: "switch"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        checked: root.checked
        accessibleName: root.title
        onToggled: (on) => root.toggled(on)
    }
}
