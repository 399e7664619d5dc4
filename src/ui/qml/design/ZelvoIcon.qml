import QtQuick
import Zelvonet

// One icon of the app's set (24 x 24 path data), drawn in any colour at any size: an image made
// once per name, size in device pixels and colour, and shared by every icon that shows it.
IconGlyph {
    id: root

    property real size: ZelvoTokens.iconSize

    color: ZelvoTokens.textPrimary
    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
}
