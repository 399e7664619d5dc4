import QtQuick
import Zelvonet

// An on/off switch; the active thumb in the light accent. Flipping emits `toggled(on)`; the
// checked state comes from the caller. Reachable with Tab; Space or Enter flips it.
Item {
    id: root

    property bool checked: false
    property string accessibleName: ""

    signal toggled(bool on)

    implicitWidth: 46
    implicitHeight: 28
    Accessible.role: Accessible.CheckBox
    Accessible.name: accessibleName
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: root.toggled(!root.checked)
    Accessible.onPressAction: root.toggled(!root.checked)
    activeFocusOnTab: true
    Keys.onSpacePressed: root.toggled(!root.checked)
    Keys.onReturnPressed: root.toggled(!root.checked)
    Keys.onEnterPressed: root.toggled(!root.checked)

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.checked ? ZelvoTokens.withAlpha(ZelvoTokens.accentLight, 0.45) : ZelvoTokens.fieldFill
        border.width: 1
        border.color: root.checked ? "transparent" : hover.hovered ? ZelvoTokens.accentLight : ZelvoTokens.divider
        Behavior on color { ColorAnimation { duration: ZelvoTokens.durationPress } }
    }
    FocusRing { radius: height / 2 + 2 }

    Rectangle {
        width: 20
        height: 20
        radius: 10
        anchors.verticalCenter: parent.verticalCenter
        x: root.checked ? root.width - width - 4 : 4
        color: root.checked ? ZelvoTokens.accentLight : ZelvoTokens.textFaint
        Behavior on x { NumberAnimation { duration: ZelvoTokens.durationPress; easing.type: Easing.OutCubic } }
    }

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.toggled(!root.checked)
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
}
