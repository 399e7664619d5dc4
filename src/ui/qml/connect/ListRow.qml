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

    readonly property int kind: model.kind
    readonly property bool isHeader: kind === ConfigListModel.Header
    readonly property bool isFooter: kind === ConfigListModel.Footer
    readonly property bool isConfig: kind === ConfigListModel.Config

    signal reorderStarted(int row)
    signal reorderMoved(int row, real dy)
    signal reorderFinished(int row)

    width: ListView.view ? ListView.view.width : 360
    height: isHeader ? (source === "imported" ? 8 : 58) : (isFooter ? 8 + 12 : 54)
    z: lifted ? 10 : 0
    opacity: lifted ? (source === "imported" ? 0.95 : 0.97) : 1
    transform: Translate { y: root.lift }
    // Rows are reused as the list scrolls: a reused row starts where it belongs.
    ListView.onReused: lift = 0

    // One piece per row, by kind: a card's header (the imported card only has its rounded top),
    // a config, or the card's bottom edge. One loader keeps a reused row light.
    Loader {
        x: 12
        width: parent.width - 24
        height: root.isFooter ? 8 : parent.height
        sourceComponent: root.isHeader ? (root.source === "imported" ? importedTop : groupHeader)
                                       : (root.isFooter ? cardBottom : configRow)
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
            TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: root.view.infoRowTapped() }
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

    // The list id the controller knows this row's config by.
    function groupId() {
        return root.source === "subs" ? root.model.cardId : root.source
    }
    function openActions() {
        root.view.configActionSheet(root.model.uri, root.model.remark, root.source === "free", root.groupId(),
                                    root.source === "imported")
    }
}
