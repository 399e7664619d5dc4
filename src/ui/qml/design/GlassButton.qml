import QtQuick
import Zelvonet

// A button on a glass surface, or a solid accent one when `primary`. Disabled (no action, or
// loading) it is drawn at half opacity and takes no taps; pressing scales it to 0.97 and the
// release fires `clicked`.
Item {
    id: root

    property string text: ""
    property string icon: ""               // an icon name before the text, optional
    property bool primary: false
    property bool loading: false
    property bool compact: false
    property bool actionable: true         // false: no action (onPressed not given)
    property real horizontalPadding: compact ? 16 : 24
    property real verticalPadding: compact ? 10 : 16
    property int fontWeight: 700
    property real fontSize: 16
    property color textColor: primary ? "white" : ZelvoTokens.textPrimary
    readonly property bool active: actionable && !loading
    readonly property bool pressed: tap.pressed

    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (root.active) root.clicked()
    activeFocusOnTab: active
    Keys.onSpacePressed: if (root.active) root.clicked()
    Keys.onReturnPressed: if (root.active) root.clicked()
    Keys.onEnterPressed: if (root.active) root.clicked()
    implicitWidth: label.implicitWidth + (icon.length > 0 ? 26 : 0) + 2 * horizontalPadding
    implicitHeight: Math.max(label.implicitHeight, 20) + 2 * verticalPadding
    opacity: active ? 1 : 0.5
    scale: tap.pressed ? 0.97 : 1

    Behavior on opacity { NumberAnimation { duration: ZelvoTokens.durationPress } }
    Behavior on scale { NumberAnimation { duration: ZelvoTokens.durationPress; easing.type: Easing.OutCubic } }

    Rectangle {
        anchors.fill: parent
        visible: root.primary
        radius: ZelvoTokens.radiusCard
        color: ZelvoTokens.accentStrong
    }

    GlassCard {
        anchors.fill: parent
        visible: !root.primary
    }

    Rectangle {
        anchors.fill: parent
        radius: ZelvoTokens.radiusCard
        color: Qt.rgba(1, 1, 1, 0.06)
        visible: hover.hovered && root.active
    }

    FocusRing { radius: ZelvoTokens.radiusCard + 2 }

    Row {
        anchors.centerIn: parent
        spacing: 8
        visible: !root.loading
        ZelvoIcon {
            id: glyph
            visible: root.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 18
            color: root.textColor
        }
        ZelvoText {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.width - 2 * root.horizontalPadding - (glyph.visible ? glyph.width + 8 : 0))
            text: root.text
            color: root.textColor
            font.pixelSize: root.fontSize
            font.weight: root.fontWeight
            horizontalAlignment: Text.AlignHCenter
            fit: true
        }
    }

    ProgressRing {
        anchors.centerIn: parent
        width: 20
        height: 20
        strokeWidth: 2
        visible: root.loading
        color: root.textColor
    }

    TapHandler {
        // Takes the press, so nothing underneath reacts to the same click.
        gesturePolicy: TapHandler.ReleaseWithinBounds
        id: tap
        enabled: root.active
        onTapped: root.clicked()
    }
    HoverHandler { id: hover; enabled: root.active; cursorShape: Qt.PointingHandCursor }
}
