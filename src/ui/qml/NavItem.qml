import QtQuick
import Zelvonet

// One navigation item: its icon over its label; white and larger when lit.
Item {
    id: root

    required property string label
    required property string icon
    required property bool lit

    Accessible.role: Accessible.PageTab
    Accessible.name: label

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
        ZelvoText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.label
            font.pixelSize: 10
            font.weight: root.lit ? 700 : 500
            color: root.lit ? "white" : ZelvoTokens.textSecondary
            wrapMode: Text.NoWrap
        }
    }
}
