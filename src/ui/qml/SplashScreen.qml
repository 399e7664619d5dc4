import QtQuick
import Zelvonet

// The splash: the brand lockup at 88 px, a 24 px gap and a small progress ring, centred on the
// app's background.
Item {
    id: root

    Column {
        anchors.centerIn: parent
        spacing: 24

        BrandLockup {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 88
        }

        ProgressRing {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 26
            height: 26
            strokeWidth: 2.4
            color: ZelvoTokens.accentLight
        }
    }
}
