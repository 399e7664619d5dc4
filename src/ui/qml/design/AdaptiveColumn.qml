import QtQuick
import Zelvonet

// Up to 560 wide the content fills the width; wider, it is 560 wide, centred at the top.
Item {
    id: root

    default property alias content: column.data
    readonly property real contentWidth: column.width

    Item {
        id: column
        width: Math.min(root.width, ZelvoTokens.maxColumnWidth)
        height: root.height
        x: (root.width - width) / 2
    }
}
