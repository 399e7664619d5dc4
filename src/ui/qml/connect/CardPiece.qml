import QtQuick
import Zelvonet

// One horizontal slice of a glass card drawn from list rows: the top (rounded above), a middle
// slice, or the bottom (rounded below). Cards of any length are drawn this way without an item
// that spans them, so a list keeps only the rows on screen.
Item {
    id: root

    property string part: "middle" // "top", "middle", "bottom"
    property color tint: "transparent"
    readonly property color fill: ZelvoTokens.blend(ZelvoTokens.glassFill, ZelvoTokens.background)
    readonly property real radius: ZelvoTokens.radiusCard

    clip: true

    // Top and bottom: a rounded rectangle cut off at the open side.
    Rectangle {
        visible: root.part !== "middle"
        width: root.width
        y: root.part === "bottom" ? -root.radius : 0
        height: root.height + root.radius
        radius: root.radius
        color: root.fill
        border.width: ZelvoTokens.hairlineWidth
        border.color: ZelvoTokens.hairline
    }
    // Middle: the fill with the two side hairlines.
    Rectangle {
        visible: root.part === "middle"
        anchors.fill: parent
        color: root.fill
        Rectangle { width: ZelvoTokens.hairlineWidth; height: parent.height; color: ZelvoTokens.hairline }
        Rectangle { x: parent.width - width; width: ZelvoTokens.hairlineWidth; height: parent.height; color: ZelvoTokens.hairline }
    }
    Rectangle {
        anchors.fill: parent
        visible: root.tint.a > 0
        color: root.tint
    }
}
