import QtQuick
import QtQuick.Controls
import Zelvonet

// The root view: one narrow window whose theme follows the settings.
ApplicationWindow {
    id: root

    readonly property bool dark: App.themeMode.name !== "light"

    width: 360
    height: 720
    minimumWidth: 340
    minimumHeight: 560
    visible: true
    title: "Zelvonet"
    color: root.dark ? "#0B1020" : "#F3F5FB"
    font.family: "Vazirmatn"

    AuthGate {
        anchors.fill: parent
        gate: App.authGate
        dark: root.dark
    }
}
