import QtQuick
import Zelvonet

// A glass surface: the fill blended over the background (opaque), a faint light gradient from
// the top, a hairline border and rounded corners; optionally tappable.
Rectangle {
    id: root

    property real padding: 0
    property color fill: ZelvoTokens.glassFill
    property bool tappable: false
    default property alias content: holder.data
    readonly property color base: ZelvoTokens.blend(fill, ZelvoTokens.background)

    signal tapped()

    Accessible.role: tappable ? Accessible.Button : Accessible.Pane
    Accessible.onPressAction: if (root.tappable) root.tapped()
    activeFocusOnTab: tappable
    Keys.onSpacePressed: if (root.tappable) root.tapped()
    Keys.onReturnPressed: if (root.tappable) root.tapped()
    Keys.onEnterPressed: if (root.tappable) root.tapped()

    radius: ZelvoTokens.radiusCard
    border.width: ZelvoTokens.hairlineWidth
    border.color: ZelvoTokens.hairline
    implicitWidth: holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding
    clip: true
    gradient: Gradient {
        GradientStop { position: 0; color: ZelvoTokens.blend(Qt.rgba(1, 1, 1, ZelvoTokens.specularTop * 0.18), root.base) }
        GradientStop { position: 1; color: root.base }
    }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        visible: tap.pressed || hover.hovered
        color: Qt.rgba(1, 1, 1, tap.pressed ? 0.04 : 0.03)
    }

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: root.padding
    }

    TapHandler {
        // Takes the press, so nothing underneath reacts to the same click.
        gesturePolicy: TapHandler.ReleaseWithinBounds
        id: tap
        enabled: root.tappable
        onTapped: root.tapped()
    }
    HoverHandler { id: hover; enabled: root.tappable; cursorShape: Qt.PointingHandCursor }
    // Inside (the card clips), and only on a card that is itself a control: a sheet's card holds
    // the focus for its keys without being one.
    FocusRing { gap: 0; radius: root.radius; visible: root.tappable && root.activeFocus }
}
