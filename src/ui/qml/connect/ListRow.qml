import QtQuick
import Zelvonet

// One row of a connect-screen list: a card's header, one config, or the card's bottom edge.
// The list view creates these only for what is on screen.
Item {
    id: root
    objectName: "listRow"

    required property var model
    required property int index
    // "free", "subs" or "imported", and the screen's logic.
    property string source: "subs"
    property ConnectView view: null
    property ConfigListModel listModel: null
    // Reordering: the row or card being lifted follows the pointer by this much.
    property real lift: 0
    property bool lifted: false
    // A card changing height shows its rows down to its bottom edge, which is here (in the
    // list's content) while it slides.
    property real clipBottom: Infinity

    readonly property int kind: model.kind
    readonly property bool isHeader: kind === ConfigListModel.Header
    readonly property bool isFooter: kind === ConfigListModel.Footer
    readonly property bool isConfig: kind === ConfigListModel.Config

    signal reorderStarted(int row)
    signal reorderMoved(int row, real dy)
    signal reorderFinished(int row)
    // The row took the keyboard focus (with Tab, or moved to by the list).
    signal focusEntered(int row)
    // The menu key on a subscription's header: its group menu opens.
    signal headerMenuRequested()

    // The keyboard: the list's current row holds the list's focus. A config row selects its
    // config on Space or Enter, and Enter on the config already selected connects it; the menu
    // key or Shift+F10 opens its actions. A subscription's header folds its card.
    readonly property bool focusable: isConfig || (isHeader && source === "subs")
    readonly property bool keyFocused: activeFocus && focusable
    focus: ListView.isCurrentItem
    activeFocusOnTab: focusable && ListView.isCurrentItem
    onActiveFocusChanged: if (activeFocus) focusEntered(index)

    Keys.onPressed: (event) => {
        if (!root.focusable)
            return
        const menuKey = event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
        const enter = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        if (!menuKey && !enter && event.key !== Qt.Key_Space)
            return
        event.accepted = true
        if (root.isHeader) {
            if (menuKey)
                root.headerMenuRequested()
            else
                root.listModel.toggleFolded(root.model.cardId)
        } else if (menuKey) {
            root.openActions()
        } else {
            root.choose(enter)
        }
    }

    // Screen readers see each config as an item of the list: its name, protocol and latency,
    // and whether it is the selected one; pressing or selecting it chooses it, as a tap does.
    Accessible.role: isConfig ? Accessible.ListItem : Accessible.Button
    Accessible.ignored: !focusable
    Accessible.name: isConfig ? rowName() : root.model.name
    Accessible.selectable: isConfig && !root.model.info
    Accessible.selected: isConfig && root.model.selected
    Accessible.focusable: focusable
    Accessible.focused: activeFocus
    Accessible.onPressAction: root.isConfig ? root.choose(false) : root.listModel.toggleFolded(root.model.cardId)

    width: ListView.view ? ListView.view.width : 360
    height: isHeader ? (source === "imported" ? 8 : 58) : (isFooter ? 8 + 12 : 54)
    z: lifted ? 10 : 0
    opacity: lifted ? (source === "imported" ? 0.95 : 0.97) : 1
    transform: Translate { y: root.lift }

    // One piece per row, by kind: a card's header (the imported card only has its rounded top),
    // a config, or the card's bottom edge. One loader keeps a reused row light.
    Item {
        width: root.width
        height: Math.max(0, Math.min(root.height, root.clipBottom - root.y))
        clip: height < root.height
        Loader {
            x: 12
            width: root.width - 24
            height: root.isFooter ? 8 : root.height
            sourceComponent: root.isHeader ? (root.source === "imported" ? importedTop : groupHeader)
                                           : (root.isFooter ? cardBottom : configRow)
        }
    }
    // The ring of the row that has the keyboard focus, inside the card's edges.
    FocusRing {
        objectName: "rowFocusRing"
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 1
        anchors.bottomMargin: 1
        radius: 10
        shown: root.keyFocused
    }

    // The components here are made by loaders, which in Qt 6.4 cannot make bound components
    // (pragma ComponentBehavior: Bound); they reach the ids around them through their context,
    // which qmllint cannot follow.
    // qmllint disable unqualified
    Component {
        id: importedTop
        CardPiece { part: "top" }
    }
    Component {
        id: cardBottom
        CardPiece { part: "bottom" }
    }
    Component {
        id: groupHeader
        CardHeader {
            id: header
            source: root.source
            name: root.model.name
            subtitle: root.model.subtitle
            usedFraction: root.model.usedFraction
            remaining: root.model.remaining
            busy: root.source === "free" ? (root.model.cardBusy || (root.view && root.view.freeLoading)) : root.model.cardBusy
            folded: root.model.folded
            count: root.model.count
            draggable: root.source === "subs" && root.listModel && root.listModel.cardCount >= 2
            onToggled: root.listModel.toggleFolded(root.model.cardId)
            onPing: root.source === "free" ? root.view.pingFreeAll() : root.view.refreshGroup(root.model.cardId)
            onMenuChosen: (choice) => root.view.groupMenu(root.model.cardId, choice)
            onDragStarted: root.reorderStarted(root.index)
            onDragMoved: (dy) => root.reorderMoved(root.index, dy)
            onDragFinished: root.reorderFinished(root.index)
            Connections {
                target: root
                function onHeaderMenuRequested() { header.openMenu() }
            }
        }
    }
    Component {
        id: configRow
        Item {
            CardPiece { anchors.fill: parent; part: "middle" }
            // The action sheet also opens with a right click, as desktop users expect.
            TapHandler {
                // Takes the press, so nothing underneath reacts to the same click.
                gesturePolicy: TapHandler.ReleaseWithinBounds
                acceptedButtons: Qt.RightButton
                onTapped: root.openActions()
            }
            Item {
                id: handle
                objectName: "rowDragHandle"
                anchors.left: parent.left
                visible: root.source === "imported"
                width: visible ? 26 : 0
                height: parent.height
                ZelvoIcon {
                    anchors.centerIn: parent
                    anchors.horizontalCenterOffset: 3
                    name: "drag_indicator"
                    size: 16
                    color: ZelvoTokens.textFaint
                }
                MouseArea {
                    anchors.fill: parent
                    preventStealing: true
                    cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                    property real startY: 0
                    onPressed: (mouse) => { startY = mapToItem(null, mouse.x, mouse.y).y; root.reorderStarted(root.index) }
                    onPositionChanged: (mouse) => root.reorderMoved(root.index, mapToItem(null, mouse.x, mouse.y).y - startY)
                    onReleased: root.reorderFinished(root.index)
                    onCanceled: root.reorderFinished(root.index)
                }
            }
            Loader {
                anchors.left: handle.right
                anchors.right: parent.right
                height: parent.height
                // An information line only shows its name: no swipe, no ping.
                sourceComponent: root.model.info ? plainRow : swipeRow
            }
        }
    }
    Component {
        id: plainRow
        Item {
            ConfigRow {
                anchors.fill: parent
                remark: root.model.remark
                host: root.model.host
                typeLabel: root.model.typeLabel
                typeColor: root.model.typeColor
                info: true
                free: root.source === "free"
            }
            TapHandler {
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: { root.makeCurrent(); root.view.infoRowTapped() }
                // Its action sheet, as for any other row.
                onLongPressed: root.openActions()
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
    Component {
        id: swipeRow
        SwipePingRow {
            id: swipe
            objectName: "swipeRow"
            busy: root.model.pinging
            onTriggered: root.view.pingOneWithToast(root.groupId(), root.model.uri)
            onTapped: (x, y) => {
                const p = swipe.mapToItem(row, x, y)
                if (row.trailingHit(p.x, p.y)) {
                    if (!root.model.pinging)
                        root.view.pingOneWithToast(root.groupId(), root.model.uri)
                } else {
                    root.makeCurrent()
                    root.view.onConfigTap(root.model.uri, root.source === "free")
                }
            }
            onLongPressed: root.openActions()
            ConfigRow {
                id: row
                width: swipe.width
                height: swipe.height
                remark: root.model.remark
                host: root.model.host
                typeLabel: root.model.typeLabel
                typeColor: root.model.typeColor
                ping: root.model.ping
                estimate: root.model.estimate
                pingColor: root.model.pingColor
                pinging: root.model.pinging
                selected: root.model.selected
                free: root.source === "free"
            }
        }
    }
    // qmllint enable unqualified

    // What a screen reader says for a config: "name, protocol, latency" (the latency shown in
    // its badge, when there is one).
    function rowName() {
        const m = root.model
        const parts = [m.remark]
        if (m.info)
            parts.push(Tr.t("infoBadge"))
        else if (root.source !== "free" && m.typeLabel.length > 0)
            parts.push(m.typeLabel)
        if (!m.info && !m.pinging && m.ping >= 0)
            parts.push(Tr.fa(String(m.estimate >= 0 ? m.estimate : m.ping)) + " ms")
        return parts.join(", ")
    }
    // A choice of this config from the keyboard or a screen reader: as a tap on the row, and
    // `connect` (Enter on the config already selected) connects it when no tunnel is up.
    function choose(connect) {
        if (root.model.info) {
            root.view.infoRowTapped()
            return
        }
        const down = root.view.status === "disconnected" || root.view.status === "error"
        if (connect && root.model.selected && down)
            root.view.onOrbTap()
        else
            root.view.onConfigTap(root.model.uri, root.source === "free")
    }

    // A row chosen with the pointer becomes the list's current row, where the keyboard goes on.
    function makeCurrent() {
        if (root.ListView.view)
            root.ListView.view.currentIndex = root.index
    }

    // The list id the controller knows this row's config by.
    function groupId() {
        return root.source === "subs" ? root.model.cardId : root.source
    }
    function openActions() {
        root.view.configActionSheet(root.model.uri, root.model.remark, root.source === "free", root.groupId(),
                                    root.source === "imported")
    }
}
