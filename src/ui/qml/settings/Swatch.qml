import QtQuick
import Zelvonet

// One accent choice: a 36 px circle in the accent's gradient, ringed and checked when selected;
// hovering shows the accent's name. Reachable with Tab; Space or Enter picks it.
Item {
    id: root

    required property string accent
    required property bool selected
    required property string label

    signal picked()

    width: 36
    height: 36
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: root.picked()
    activeFocusOnTab: true
    Keys.onSpacePressed: root.picked()
    Keys.onReturnPressed: root.picked()
    Keys.onEnterPressed: root.picked()
    ZelvoToolTip {
        text: root.label
        visible: hover.hovered || root.activeFocus
        delay: hover.hovered ? 500 : 0
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        rotation: -45
        gradient: Gradient {
            GradientStop { position: 0; color: ZelvoTokens.accentColors(root.accent)[0] }
            GradientStop { position: 1; color: ZelvoTokens.accentColors(root.accent)[1] }
        }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: width / 2
        color: "transparent"
        border.width: 2.2
        border.color: ZelvoTokens.textPrimary
        opacity: root.selected ? 1 : hover.hovered ? 0.4 : 0
        Behavior on opacity { NumberAnimation { duration: ZelvoTokens.durationPress; easing.type: Easing.OutCubic } }
    }
    ZelvoIcon {
        anchors.centerIn: parent
        name: "check"
        size: 18
        color: "white"
        opacity: root.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: ZelvoTokens.durationPress; easing.type: Easing.OutCubic } }
    }
    FocusRing { gap: 6; radius: width / 2 }
    TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: root.picked() }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
}
