import QtQuick
import Zelvonet

// The splash: brand mark at 88 px, a 24 px gap and a small progress ring, centred on the
// app's background.
Item {
    id: root

    required property bool dark

    Column {
        anchors.centerIn: parent
        spacing: 24

        BrandMark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 88
            dark: root.dark
        }

        ProgressRing {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 26
            height: 26
            strokeWidth: 2.4
            color: root.dark ? "#A78BFA" : "#7C3AED"
        }
    }
}
