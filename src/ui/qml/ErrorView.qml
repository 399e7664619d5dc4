import QtQuick
import QtQuick.Controls.Basic

// What a view that failed to build shows instead of itself: the error text in red on a dark
// block, left to right in every language.
Rectangle {
    id: root

    required property string message

    color: "#0B1020"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    ScrollView {
        anchors.fill: parent
        anchors.margins: 24
        contentWidth: availableWidth

        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: root.message
            color: "#FF6B6B"
            font.pixelSize: 12
            lineHeight: 1.4
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
