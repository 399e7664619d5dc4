import QtQuick
import Zelvonet

// A row: icon, title taking the free width, an optional value (left to right in every
// language, at most 180 wide) and, when it has an action, a chevron.
Item {
    id: root

    required property string icon
    required property string title
    property string value: ""
    property bool actionable: true

    signal tapped()

    width: parent ? parent.width : 0
    implicitHeight: Math.max(titleText.implicitHeight, 20) + 28
    Accessible.role: actionable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.description: value
    Accessible.onPressAction: if (root.actionable) root.tapped()
    activeFocusOnTab: actionable
    Keys.onSpacePressed: if (root.actionable) root.tapped()
    Keys.onReturnPressed: if (root.actionable) root.tapped()
    Keys.onEnterPressed: if (root.actionable) root.tapped()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(1, 1, 1, tap.pressed ? 0.04 : 0.03)
        visible: tap.pressed || hover.hovered
    }
    FocusRing { gap: 0; radius: 8 }

    ZelvoIcon {
        id: glyph
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 20
        color: ZelvoTokens.accentLight
    }

    ZelvoText {
        id: titleText
        anchors.left: glyph.right
        anchors.leftMargin: 12
        anchors.right: valueText.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        font.weight: 600
        horizontalAlignment: Text.AlignLeft
    }

    Text {
        textFormat: Text.PlainText
        id: valueText
        objectName: "value"
        anchors.right: chevron.visible ? chevron.left : parent.right
        anchors.rightMargin: chevron.visible ? 4 : 16
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, 180)
        visible: root.value.length > 0
        text: Tr.ltr(root.value)   // left to right in every language
        font.family: ZelvoTokens.fontFamily
        font.pixelSize: 13
        color: ZelvoTokens.textSecondary
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    ZelvoIcon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: root.actionable
        name: "chevron_right"
        size: 20
        color: ZelvoTokens.textFaint
        mirror: root.LayoutMirroring.enabled
    }

    TapHandler {
        id: tap
        gesturePolicy: TapHandler.ReleaseWithinBounds
        enabled: root.actionable
        onTapped: root.tapped()
    }
    HoverHandler { id: hover; enabled: root.actionable; cursorShape: Qt.PointingHandCursor }
}
