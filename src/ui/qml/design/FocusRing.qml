import QtQuick
import Zelvonet

// The keyboard focus ring: a 2 px accent outline just outside its parent, shown while the
// parent has active focus. Pointer presses do not give our controls focus, so it only appears
// when the user moves focus with the keyboard.
Rectangle {
    property real gap: 2

    anchors.fill: parent
    anchors.margins: -gap
    radius: 12
    color: "transparent"
    border.width: 2
    border.color: ZelvoTokens.accentLight
    visible: parent ? parent.activeFocus : false
}
