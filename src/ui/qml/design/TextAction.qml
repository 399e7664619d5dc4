import QtQuick
import Zelvonet

// A text button for dialog actions, in the accent (the light one on dark, a shade that reads on
// light). Reachable with Tab; Space or Enter
// activates it like a click.
Item {
    id: root

    required property string text
    signal clicked()

    implicitWidth: label.implicitWidth + 24
    implicitHeight: 40
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: root.clicked()
    activeFocusOnTab: true
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: ZelvoTokens.withAlpha(ZelvoTokens.accentLight, tap.pressed ? 0.16 : hover.hovered ? 0.08 : 0)
    }
    FocusRing { radius: 22 }
    ZelvoText {
        id: label
        anchors.centerIn: parent
        text: root.text
        textStyle: "labelLarge"
        // Dialogs are drawn on the surface colour.
        color: ZelvoTokens.accentTextOn(ZelvoTokens.surface, false)
        wrapMode: Text.NoWrap
    }
    TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; id: tap; onTapped: root.clicked() }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
}
