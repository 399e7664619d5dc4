import QtQuick
import Zelvonet

// A subscription's traffic use: a 5 px bar filled to the used fraction (mint below 80 %, amber
// below 95 %, red from there), then the traffic left and the subtitle, in the language's
// direction (the bar fills from the right in right-to-left layouts).
Row {
    id: root

    property real fraction: 0
    property string remaining: ""
    property string subtitle: ""
    readonly property real used: Math.max(0, Math.min(1, fraction))
    readonly property color fillColor: used < 0.8 ? "#2BE0A8" : (used < 0.95 ? "#F6C453" : "#EF4444")

    spacing: 6

    Rectangle {
        objectName: "usageTrack"
        anchors.verticalCenter: parent.verticalCenter
        width: 64
        height: 5
        radius: 3
        // White at 8 % on dark surfaces; on light ones that would not show, so the dark hairline.
        color: ZelvoTokens.hairline
        Rectangle {
            objectName: "usageFill"
            anchors.left: parent.left
            width: parent.width * root.used
            height: parent.height
            radius: 3
            color: root.fillColor
        }
    }
    Text {
        textFormat: Text.PlainText
        font.family: ZelvoTokens.fontFamily
        anchors.verticalCenter: parent.verticalCenter
        visible: root.remaining.length > 0
        text: root.remaining
        font.pointSize: 10.5 * 0.75 // 10.5 px at the logical 96 dpi
        color: ZelvoTokens.textSecondary
        wrapMode: Text.NoWrap
    }
    Text {
        textFormat: Text.PlainText
        font.family: ZelvoTokens.fontFamily
        anchors.verticalCenter: parent.verticalCenter
        visible: root.subtitle.length > 0
        text: " · " + root.subtitle
        font.pointSize: 10.5 * 0.75 // 10.5 px at the logical 96 dpi
        color: ZelvoTokens.textFaint
        wrapMode: Text.NoWrap
    }
}
