import QtQuick
import Zelvonet

// The header line of a card: for a subscription group its drag handle, icon, name with usage
// or subtitle, ping button, menu and fold chevron; for the free configs the gift icon, title,
// ping button and count. Tapping a group's header folds or unfolds it.
Item {
    id: root

    property string source: "subs"       // "subs" or "free"
    property string name: ""
    property string subtitle: ""
    property real usedFraction: -1
    property string remaining: ""
    property bool busy: false
    property bool folded: false
    property bool draggable: false
    property int count: 0

    signal toggled()
    signal ping()
    signal menuChosen(string choice)
    // The handle was grabbed, moved by dy from where it was grabbed, and let go.
    signal dragStarted()
    signal dragMoved(real dy)
    signal dragFinished()

    // Opens the group menu under its button, its first item focused (the menu key on the header).
    function openMenu() {
        if (root.source === "subs")
            menu.openBelow(menuButton, true)
    }

    implicitHeight: 58

    CardPiece {
        anchors.fill: parent
        part: "top"
    }

    TapHandler {
        // Takes the press, so nothing underneath reacts to the same click.
        gesturePolicy: TapHandler.ReleaseWithinBounds
        enabled: root.source === "subs"
        onTapped: root.toggled()
    }
    HoverHandler {
        enabled: root.source === "subs"
        cursorShape: Qt.PointingHandCursor
    }

    Row {
        id: lead
        anchors.left: parent.left
        anchors.leftMargin: root.draggable ? 6 : 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Item {
            objectName: "groupDragHandle"
            visible: root.draggable
            width: 20
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            ZelvoIcon {
                anchors.centerIn: parent
                name: "drag_indicator"
                size: 16
                color: ZelvoTokens.textFaint
            }
            // A mouse area that keeps the pointer once pressed: the list must not scroll
            // while a card is being moved.
            MouseArea {
                anchors.fill: parent
                preventStealing: true
                cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                property real startY: 0
                onPressed: (mouse) => { startY = mapToItem(null, mouse.x, mouse.y).y; root.dragStarted() }
                onPositionChanged: (mouse) => root.dragMoved(mapToItem(null, mouse.x, mouse.y).y - startY)
                onReleased: root.dragFinished()
                onCanceled: root.dragFinished()
            }
        }
        ZelvoIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.source === "free" ? "card_giftcard" : "cloud_sync"
            size: 20
            color: ZelvoTokens.accentLight
        }
    }

    Column {
        anchors.left: lead.right
        anchors.leftMargin: 8
        anchors.right: tail.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        ZelvoText {
            width: parent.width
            text: root.source === "free" ? Tr.t("freeConfigGroupName") : root.name
            font.pixelSize: 14
            font.weight: 700
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
        }
        UsageBar {
            width: parent.width
            visible: root.source === "subs" && root.usedFraction >= 0
            fraction: root.usedFraction
            remaining: root.remaining
            subtitle: root.subtitle
        }
        ZelvoText {
            width: parent.width
            visible: root.source === "subs" && root.usedFraction < 0 && root.subtitle.length > 0
            text: root.subtitle
            font.pixelSize: 11
            color: ZelvoTokens.textFaint
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            horizontalAlignment: Text.AlignLeft
        }
    }

    Row {
        id: tail
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        GroupPingButton {
            objectName: "groupPingButton"
            anchors.verticalCenter: parent.verticalCenter
            busy: root.busy
            onClicked: root.ping()
        }
        ZelvoText {
            visible: root.source === "free"
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 4
            rightPadding: 8
            text: Tr.fa(String(root.count))
            font.pixelSize: 12
            color: ZelvoTokens.textFaint
            wrapMode: Text.NoWrap
        }
        Item {
            id: menuButton
            objectName: "groupMenuButton"
            visible: root.source === "subs"
            width: 32
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.Button
            Accessible.name: Tr.t("manage")
            Accessible.onPressAction: menu.openBelow(menuButton, true)
            activeFocusOnTab: visible
            Keys.onSpacePressed: menu.openBelow(menuButton, true)
            Keys.onReturnPressed: menu.openBelow(menuButton, true)
            Keys.onEnterPressed: menu.openBelow(menuButton, true)
            Keys.onMenuPressed: menu.openBelow(menuButton, true)
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: ZelvoTokens.withAlpha(ZelvoTokens.textPrimary, 0.08)
                visible: menuHover.hovered || menu.opened
            }
            FocusRing { radius: width / 2 + 2 }
            ZelvoIcon {
                anchors.centerIn: parent
                name: "more_vert"
                size: 20
                color: ZelvoTokens.textFaint
            }
            ZelvoToolTip {
                text: Tr.t("manage")
                visible: menuHover.hovered && !menu.opened
                delay: 600
            }
            HoverHandler { id: menuHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: menu.openBelow(menuButton, false) }
            ZelvoMenu {
                id: menu
                objectName: "groupMenu"
                ZelvoMenuItem {
                    objectName: "groupMenu:edit"
                    text: Tr.t("editSubscription")
                    onTriggered: root.menuChosen("edit")
                }
                ZelvoMenuItem {
                    objectName: "groupMenu:refresh"
                    text: Tr.t("refreshAction")
                    onTriggered: root.menuChosen("refresh")
                }
                ZelvoMenuItem {
                    objectName: "groupMenu:delete"
                    text: Tr.t("delete")
                    danger: true
                    onTriggered: root.menuChosen("delete")
                }
            }
        }
        ZelvoIcon {
            visible: root.source === "subs"
            anchors.verticalCenter: parent.verticalCenter
            name: root.folded ? "expand_more" : "expand_less"
            size: 22
            color: ZelvoTokens.textSecondary
        }
    }
}
