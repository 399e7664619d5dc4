import QtQuick
import Zelvonet

// The divider between two rows of a section: 1 high, indented 52 from the start.
Item {
    width: parent ? parent.width : 0
    height: 1

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 52
        color: ZelvoTokens.withAlpha(ZelvoTokens.textFaint, 0.12)
    }
}
