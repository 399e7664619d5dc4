import QtQuick
import Zelvonet

// The keyboard focus ring: a 2 px accent outline just outside its parent, shown while the
// parent has active focus (or while `shown` says so, for an item that draws the ring of a
// focused row). Pointer presses do not give our controls focus, so it only appears when the
// user moves focus with the keyboard.
Rectangle {
    property real gap: 2
    property bool shown: parent ? parent.activeFocus : false

    anchors.fill: parent
    anchors.margins: -gap
    radius: 12
    color: "transparent"
    border.width: 2
    border.color: ZelvoTokens.accentLight
    visible: shown
}
