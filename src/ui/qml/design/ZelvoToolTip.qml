import QtQuick
import QtQuick.Templates as T
import Zelvonet

// A tool tip in the app's look: a short text in the primary text colour on the surface colour,
// rounded, with a hairline border, centred above the item it is declared in. Shown while
// `visible` is true, after `delay` milliseconds.
T.ToolTip {
    id: root

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 6
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    margins: 6
    topPadding: 5
    bottomPadding: 5
    leftPadding: 10
    rightPadding: 10
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: ZelvoText { // qmllint disable deferred-property-id
        text: root.text
        font.pixelSize: 12
        font.weight: 500
        wrapMode: Text.NoWrap
    }

    background: Rectangle {
        radius: 8
        color: ZelvoTokens.surface
        border.width: ZelvoTokens.hairlineWidth
        border.color: ZelvoTokens.divider
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: ZelvoTokens.durationPress } }
    exit: Transition { NumberAnimation { property: "opacity"; to: 0; duration: ZelvoTokens.durationPress } }
}
