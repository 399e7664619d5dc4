import QtQuick
import Zelvonet

// Marks a subscription's information line, which is not a server.
Rectangle {
    id: root

    readonly property string label: Tr.t("infoBadge")

    implicitWidth: text.implicitWidth + 14
    implicitHeight: text.implicitHeight + 4
    radius: 8
    color: ZelvoTokens.withAlpha(ZelvoTokens.textFaint, 0.14)
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Text {
        textFormat: Text.PlainText
        id: text
        anchors.centerIn: parent
        text: root.label
        color: ZelvoTokens.textOn(ZelvoTokens.textFaint, ZelvoTokens.tintOver(ZelvoTokens.textFaint, 0.14, ZelvoTokens.rowSelected), false)
        font.family: ZelvoTokens.fontFamily
        font.pixelSize: 11
        font.weight: 700
    }
}
