import QtQuick
import Zelvonet

// A text button for dialog actions, in the light accent.
Item {
    id: root

    required property string text
    signal clicked()

    implicitWidth: label.implicitWidth + 24
    implicitHeight: 40
    Accessible.role: Accessible.Button
    Accessible.name: text

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: ZelvoTokens.withAlpha(ZelvoTokens.accentLight, tap.pressed ? 0.16 : 0)
    }
    ZelvoText {
        id: label
        anchors.centerIn: parent
        text: root.text
        textStyle: "labelLarge"
        color: ZelvoTokens.accentLight
        wrapMode: Text.NoWrap
    }
    TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; id: tap; onTapped: root.clicked() }
}
