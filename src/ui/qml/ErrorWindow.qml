import QtQuick
import QtQuick.Controls.Basic

// Shown when the root view itself cannot be built.
ApplicationWindow {
    id: root

    required property string message

    width: 360
    height: 720
    visible: true
    title: "Zelvonet"
    color: "#0B1020"

    ErrorView {
        anchors.fill: parent
        message: root.message
    }
}
