import QtQuick
import QtQuick.Templates as T
import Zelvonet

// The app's scroll bar: a thin rounded handle in the faint text colour, shown whenever the content
// is longer than the view (a wheel or the keys move a view without the movement that would show
// a bar only while scrolling), brighter under the pointer and while dragged. The handle never
// gets shorter than 32 px, so that it stays easy to grab on a list of thousands of rows.
T.ScrollBar {
    id: root

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)

    padding: 2
    hoverEnabled: true
    visible: policy !== T.ScrollBar.AlwaysOff && size < 1
    minimumSize: 32 / Math.max(32, vertical ? availableHeight : availableWidth)
    Accessible.role: Accessible.ScrollBar

    contentItem: Rectangle {
        implicitWidth: ZelvoTokens.scrollBarWidth
        implicitHeight: ZelvoTokens.scrollBarWidth
        radius: ZelvoTokens.scrollBarWidth / 2
        color: root.pressed ? ZelvoTokens.textSecondary : ZelvoTokens.textFaint
        opacity: root.pressed || root.hovered ? 0.9 : 0.6
        Behavior on opacity { NumberAnimation { duration: ZelvoTokens.durationPress } }
    }
}
