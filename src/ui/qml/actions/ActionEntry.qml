import QtQuick
import Zelvonet

// One entry of an action sheet: an icon in the light accent colour and a title, or both in red
// for a destructive entry. Reachable with Tab; Space or Enter chooses it like a click.
Item {
    id: root

    required property string icon
    required property string title
    property bool danger: false
    readonly property color tint: danger ? ZelvoTokens.error : ZelvoTokens.accentLight

    signal tapped()

    implicitHeight: 52
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: root.tapped()
    activeFocusOnTab: true
    Keys.onSpacePressed: root.tapped()
    Keys.onReturnPressed: root.tapped()
    Keys.onEnterPressed: root.tapped()

    Rectangle { anchors.fill: parent; color: Qt.rgba(1, 1, 1, tap.pressed ? 0.06 : 0.03); visible: tap.pressed || hover.hovered }
    FocusRing { gap: 0; radius: 8 }

    ZelvoIcon {
        id: glyph
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        color: root.tint
    }
    ZelvoText {
        anchors.left: glyph.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        font.pixelSize: 15
        font.weight: 600
        color: root.danger ? ZelvoTokens.errorText : ZelvoTokens.textPrimary
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
    }
    TapHandler { id: tap; gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: root.tapped() }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
}
