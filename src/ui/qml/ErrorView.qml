import QtQuick
import QtQuick.Controls.Basic
import Zelvonet

// What a view that failed to build shows instead of itself: the error text in red on a dark
// block, left to right in every language.
Rectangle {
    id: root

    required property string message

    color: "#0B1020"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.margins: 24
        contentHeight: messageText.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        WheelScroll { flickable: scroller }

        Text {
            id: messageText
            textFormat: Text.PlainText
            width: scroller.width
            text: root.message
            color: "#FF6B6B"
            font.pixelSize: 12
            lineHeight: 1.4
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
