import QtQuick
import Zelvonet

// The navigation pill: its slot less 3 px, rounded, a diagonal accent gradient with a soft
// glow of the strong accent below it.
Item {
    id: root

    property real pillScaleX: 1
    property real pillScaleY: 1

    Rectangle {
        id: glow
        anchors.fill: body
        anchors.topMargin: 3 + 2
        anchors.bottomMargin: -3 + 2
        anchors.leftMargin: 2
        anchors.rightMargin: 2
        radius: 18
        color: ZelvoTokens.withAlpha(ZelvoTokens.accentStrong, 0.45)
        transform: Scale { origin.x: glow.width / 2; origin.y: glow.height / 2; xScale: root.pillScaleX; yScale: root.pillScaleY }
        opacity: 0.6
    }

    Rectangle {
        id: body
        anchors.fill: parent
        anchors.margins: 3
        radius: 18
        transform: Scale { origin.x: body.width / 2; origin.y: body.height / 2; xScale: root.pillScaleX; yScale: root.pillScaleY }
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: ZelvoTokens.accentStrong }
            GradientStop { position: 1; color: ZelvoTokens.accentLight }
        }
    }
}
