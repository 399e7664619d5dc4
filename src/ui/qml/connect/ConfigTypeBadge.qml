import QtQuick
import Zelvonet

// The protocol of a config ("VLESS", "WG", ...) in its colour on a tint of it. The caller gives
// the label and the colour; the tint is that colour, the text a shade of it that reads on the
// tint (ZelvoTokens.textOn).
Item {
    id: root

    property string label: ""
    property color color: ZelvoTokens.textFaint

    // Pixel sizes are whole numbers: the 9.5 px label is 10 px scaled by 0.95.
    readonly property real _scale: 0.95
    implicitWidth: text.implicitWidth * _scale + 10
    implicitHeight: text.implicitHeight * _scale + 2
    LayoutMirroring.enabled: false
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: ZelvoTokens.withAlpha(root.color, 0.14)
    }

    Text {
        textFormat: Text.PlainText
        id: text
        anchors.centerIn: parent
        text: root.label
        // On its tint over a row, the selected row being the darkest on light and the lightest on
        // dark.
        color: ZelvoTokens.textOn(root.color, ZelvoTokens.tintOver(root.color, 0.14, ZelvoTokens.rowSelected), false)
        font.family: ZelvoTokens.fontFamily
        scale: root._scale
        font.pixelSize: 10
        font.weight: 800
        font.letterSpacing: 0.4 / root._scale
    }
}
