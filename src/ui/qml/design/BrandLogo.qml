import QtQuick
import Zelvonet

// The app's logo at size x size, corners rounded by a quarter of the size.
Item {
    id: root

    required property real size

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Image {
        anchors.fill: parent
        source: "qrc:/brand/zelvo_logo.svg"
        sourceSize.width: Math.round(root.size * 2)
        sourceSize.height: Math.round(root.size * 2)
        smooth: true
        mipmap: true
    }
}
