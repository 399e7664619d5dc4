import QtQuick
import Zelvonet

// One entry of a picker sheet. Reachable with Tab; Space or Enter picks it like a click.
Item {
    id: root

    required property string icon
    required property string title
    property string subtitle: ""
    property bool ltrSubtitle: false
    property bool checked: false

    signal tapped()

    implicitHeight: Math.max(texts.implicitHeight, 24) + 24
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: root.tapped()
    activeFocusOnTab: true
    Keys.onSpacePressed: root.tapped()
    Keys.onReturnPressed: root.tapped()
    Keys.onEnterPressed: root.tapped()

    Rectangle { anchors.fill: parent; color: Qt.rgba(1, 1, 1, tap.pressed ? 0.04 : 0.03); visible: tap.pressed || hover.hovered }
    FocusRing { gap: 0; radius: 8 }

    ZelvoIcon {
        id: glyph
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        color: ZelvoTokens.accentLight
    }
    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: 16
        anchors.right: mark.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        ZelvoText {
            width: parent.width
            text: root.title
            font.weight: 600
            font.pixelSize: 15
            horizontalAlignment: Text.AlignLeft
        }
        ZelvoText {
            width: parent.width
            visible: root.subtitle.length > 0
            text: root.ltrSubtitle ? Tr.ltr(root.subtitle) : root.subtitle
            font.pixelSize: 12
            color: ZelvoTokens.textSecondary
            horizontalAlignment: Text.AlignLeft
        }
    }
    ZelvoIcon {
        id: mark
        objectName: "checkMark"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "check"
        color: ZelvoTokens.accentLight
        visible: root.checked
    }
    TapHandler { id: tap; gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: root.tapped() }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
}
