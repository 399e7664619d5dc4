import QtQuick
import QtQuick.Templates as T
import Zelvonet

// An entry of a ZelvoMenu: its text in the primary text colour, or red for a destructive entry,
// on a rounded highlight under the pointer or when reached with the arrow keys. It starts at
// the start edge of the menu, which is the right edge in right-to-left languages.
T.MenuItem {
    id: root

    property bool danger: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 44
    leftPadding: 16
    rightPadding: 16
    hoverEnabled: true
    // Return and Enter choose the entry too, as Space does.
    Keys.onReturnPressed: root.triggered()
    Keys.onEnterPressed: root.triggered()

    contentItem: ZelvoText {
        text: root.text
        font.pixelSize: 14
        font.weight: 500
        color: root.danger ? ZelvoTokens.textOn(ZelvoTokens.error, ZelvoTokens.surface, false) : ZelvoTokens.textPrimary
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 180
        implicitHeight: 44
        x: 4
        width: root.width - 8
        radius: ZelvoTokens.radiusField - 2
        color: ZelvoTokens.withAlpha(ZelvoTokens.textPrimary, root.down ? 0.12 : 0.07)
        visible: root.down || root.highlighted
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
