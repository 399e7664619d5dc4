import QtQuick
import Zelvonet
import QtQuick.Shapes
import "IconPaths.js" as IconPaths

// One icon of the app's set (24 x 24 path data), drawn in any colour at any size.
Item {
    id: root

    required property string name
    property color color: ZelvoTokens.textPrimary
    property real size: ZelvoTokens.iconSize
    property bool mirror: false

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    // Multisampled at the drawn size, so the scaled path stays smooth.
    layer.enabled: true
    layer.samples: 4
    layer.smooth: true
    transform: Scale { origin.x: root.width / 2; xScale: root.mirror ? -1 : 1 }

    Shape {
        width: 24
        height: 24
        scale: root.size / 24
        transformOrigin: Item.TopLeft

        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillColor: root.color
            PathSvg { path: IconPaths.paths[root.name] || "" }
        }
    }
}
