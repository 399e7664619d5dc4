import QtQuick
import QtQuick.Controls.Basic
import Zelvonet

// One list tab of the connect screen: a vertical list that starts with a band as tall as the
// header above it and ends with room for the navigation bar, so that it scrolls under both. It
// is always long enough to collapse the header fully.
ListView {
    id: list

    required property string tab   // "free", "subs", "imported"
    property ConnectView view: App.connect
    property real topBand: 0
    property real bottomBand: ZelvoTokens.navReserve
    // Reordering: the row grabbed, how far it has been moved, and on the subscriptions tab the
    // card it leads (the whole card moves with it).
    property int liftedRow: -1
    property string liftedCard: ""
    property real liftDy: 0

    readonly property ConfigListModel listModel: tab === "free" ? view.freeModel
                                                 : (tab === "subs" ? view.subsModel : view.importedModel)
    readonly property real headerRowHeight: tab === "imported" ? 8 : 58
    readonly property real rowsHeight: listModel.cardCount * (headerRowHeight + 20)
                                       + Math.max(0, count - 2 * listModel.cardCount) * 54
    readonly property real headerHeight: headerItem ? headerItem.height : topBand

    objectName: tab + "List"
    model: listModel
    cacheBuffer: 240
    reuseItems: true
    boundsBehavior: Flickable.DragAndOvershootBounds
    boundsMovement: Flickable.FollowBoundsBehavior
    flickDeceleration: 2500
    maximumFlickVelocity: 4000
    pixelAligned: true
    currentIndex: -1
    highlightFollowsCurrentItem: false

    // The wheel moves three rows a notch and a touchpad follows the fingers, with no fling;
    // Home, End, Page Up and Page Down page through the part between the collapsed header and
    // the navigation bar. These moves never snap the header open or shut (stepScrolled tells
    // the screen so): a notch that collapses it half way leaves it half way.
    signal stepScrolled()
    WheelScroll {
        id: wheel
        flickable: list
        lineStep: 54
        pageStep: Math.max(lineStep, list.height - 52 - 42 - list.bottomBand)
        onScrolled: list.stepScrolled()
    }
    Keys.onPressed: (event) => {
        wheel.keyPressed(event)
        if (event.accepted)
            list.keepCurrentInSight(event.key === Qt.Key_Home || event.key === Qt.Key_PageUp)
    }
    ScrollBar.vertical: ZelvoScrollBar {
        // On lists longer than the view (a short one still scrolls, to collapse the header),
        // below the header that covers the list's top.
        policy: list.rowsHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        topPadding: list.coveredTop() + 2
        bottomPadding: 2
    }

    // Folding and unfolding a card, and cards or configs coming and going: new rows fade in and
    // the rows below slide to their places over 340 ms. Removed rows go at once: a fading row
    // handed back to the pool of reused rows would stay on screen as a ghost.
    // (From 0.01, not 0: a row added fully transparent never renders its layered icons, which
    // then show a stale texture, such as another row's selected radio mark.)
    add: Transition { NumberAnimation { property: "opacity"; from: 0.01; to: 1; duration: 340; easing.type: Easing.OutCubic } }
    displaced: Transition { NumberAnimation { property: "y"; duration: 340; easing.type: Easing.OutCubic } }

    // A card folding or unfolding changes height over the same 340 ms as the rows below it
    // slide (the displaced transition above): an unfolding card shows its rows down to its
    // moving bottom edge, and a folding card's emptied body stays filled until the edge has
    // passed. Only the part that can be on screen is animated.
    property ListRow _foldHeader: null
    property string foldCard: ""
    property real foldBody: 0
    readonly property real foldEdge: _foldHeader ? _foldHeader.y + _foldHeader.height + foldBody : Infinity
    Connections {
        target: list.listModel
        function onRowsInserted(parent, first, last) { list.followFold(first, last, true) }
        function onRowsRemoved(parent, first, last) { list.followFold(first, last, false) }
    }
    function followFold(first, last, added) {
        const headerRow = first - 1
        if (tab !== "subs" || headerRow < 0 || listModel.rowKind(headerRow) !== ConfigListModel.Header)
            return
        const header = itemAtIndex(headerRow) as ListRow
        if (!header)
            return
        const body = Math.min((last - first + 1) * 54, height)
        _foldHeader = header
        foldCard = listModel.cardIds()[listModel.cardAt(headerRow)]
        foldRun.from = added ? 0 : body
        foldRun.to = added ? body : 0
        foldRun.restart()
    }
    NumberAnimation {
        id: foldRun
        target: list
        property: "foldBody"
        duration: 340
        easing.type: Easing.OutCubic
        onFinished: {
            list.foldCard = ""
            list._foldHeader = null
        }
    }
    CardPiece {
        parent: list.contentItem
        part: "middle"
        z: -1
        visible: list._foldHeader !== null && height > 0
        x: 12
        width: list.width - 24
        y: list._foldHeader ? list._foldHeader.y + list._foldHeader.height : 0
        height: list.foldBody
    }

    // A new order of a whole card's configs (a sort after a refresh) resets the model; the view
    // stays where the user left it.
    property real _keptOffset: -1
    Connections {
        target: list.listModel
        function onModelAboutToBeReset() { list._keptOffset = list.contentY - list.originY }
        function onModelReset() {
            const offset = list._keptOffset
            list._keptOffset = -1
            if (offset >= 0)
                Qt.callLater(() => { list.contentY = list.originY + Math.min(offset, Math.max(0, list.contentHeight - list.height)) })
        }
    }

    // What sits above the rows (the band under the hero, the header line, an empty state) is
    // scrolled content: when it changes height, as the band does while the hero grows for the
    // counter card, the list keeps its distance from the top and the rows move with it, instead
    // of the header seeming to collapse by as much.
    property real _originSeen: 0
    property real _headerSeen: 0
    property real _offsetSeen: 0
    Component.onCompleted: {
        _originSeen = originY
        _headerSeen = headerItem ? headerItem.height : 0
        _offsetSeen = contentY - originY
    }
    onContentYChanged: _offsetSeen = contentY - originY
    onOriginYChanged: {
        // The header's own height: the view moves its origin before bindings on it update. A
        // change of origin that is not the header's (or comes during a drag or flick) is left
        // alone, and so is the view's own correction when a shrinking band leaves it past its top.
        const header = headerItem ? headerItem.height : 0
        const grown = header - _headerSeen
        const shift = originY - _originSeen
        _originSeen = originY
        _headerSeen = header
        if (grown !== 0 && Math.abs(shift + grown) < 1 && !moving) {
            const target = originY + Math.round(_offsetSeen)
            if (target !== contentY)
                contentY = target
        }
        _offsetSeen = contentY - originY
    }

    // The header and footer are made by the view, which in Qt 6.4 cannot make bound components
    // (pragma ComponentBehavior: Bound); they and the rows reach `list` through their context,
    // which qmllint cannot follow.
    // qmllint disable unqualified
    header: Column {
        width: list.width
        // Whole pixels, so that the list's top is a whole pixel and a list at rest at its top
        // is not read as pulled by a fraction of one.
        height: Math.round(implicitHeight)
        Item { width: 1; height: list.topBand }

        // Free tab: the card, or a spinner until the first fetch, or its empty state.
        Item { width: 1; height: list.tab === "free" ? 8 : 0 }
        Item {
            visible: list.tab === "free" && list.listModel.cardCount === 0
            width: list.width
            height: visible ? 120 : 0
            ProgressRing {
                anchors.centerIn: parent
                width: 26
                height: 26
                visible: list.view.freeLoading || !list.view.freeFetchedOnce
                color: ZelvoTokens.accentLight
            }
            Column {
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 10
                visible: !list.view.freeLoading && list.view.freeFetchedOnce
                ZelvoIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "card_giftcard"; size: 34; color: ZelvoTokens.textFaint }
                ZelvoText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.t("noFreeVpn")
                    color: ZelvoTokens.textSecondary
                }
            }
        }

        TabHeaderLine {
            visible: list.tab !== "free"
            x: 16
            width: list.width - 32
            height: visible ? implicitHeight : 0
            addLabel: list.tab === "subs" ? Tr.t("addSubscription") : Tr.t("addConfig")
            count: list.tab === "subs" ? list.listModel.cardCount : list.listModel.configCount
            refreshing: list.view.refreshing
            onAdd: list.view.openManage()
            onCancel: list.view.cancelRefresh()
            onRefresh: list.view.refreshAll()
        }
        Item { width: 1; height: list.tab !== "free" ? 12 : 0 }

        // Empty subscriptions or imported tab, once the stored lists are known.
        Column {
            readonly property bool shown: list.tab !== "free" && list.listModel.cardCount === 0 && list.view.configsRestored
            visible: shown
            width: list.width
            height: shown ? implicitHeight + 24 : 0
            topPadding: 24
            spacing: 10
            ZelvoIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: list.tab === "subs" ? "cloud_off" : "bookmark_border"
                size: 34
                color: ZelvoTokens.textFaint
            }
            ZelvoText {
                x: 24
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                text: list.tab === "subs" ? Tr.t("noSubscriptionsYet") : Tr.t("noImportedConfigs")
                color: ZelvoTokens.textSecondary
            }
            GlassButton {
                visible: list.tab === "imported"
                anchors.horizontalCenter: parent.horizontalCenter
                primary: true
                compact: true
                text: Tr.t("addConfig")
                onClicked: list.view.openManage()
            }
        }
    }

    footer: Item {
        width: list.width
        // At least the viewport and 262 px, so that a short list still collapses the header.
        height: Math.max(list.bottomBand, list.height + 262 - list.headerHeight - list.rowsHeight)
    }

    delegate: ListRow {
        source: list.tab
        view: list.view
        listModel: list.listModel
        lifted: list.liftedCard !== "" ? model.cardId === list.liftedCard : index === list.liftedRow
        lift: lifted ? list.liftDy : 0
        clipBottom: list.foldCard !== "" && isConfig && model.cardId === list.foldCard ? list.foldEdge : Infinity
        onReorderStarted: (row) => {
            list.liftDy = 0
            list.liftedRow = row
            list.liftedCard = list.tab === "subs" ? model.cardId : ""
        }
        onReorderMoved: (row, dy) => { if (row === list.liftedRow) list.liftDy = dy }
        onReorderFinished: (row) => list.drop(row, list.liftDy)
        onFocusEntered: (row) => list.rowEntered(row)
    }
    // qmllint enable unqualified

    // The keyboard: the list's current row is its one Tab stop (on entering, the first row on
    // screen takes its place when it is out of sight); Up and Down move between the configs and
    // the subscriptions' card headers, scrolling each into the part of the list that the header
    // above and the navigation bar below leave uncovered. There is a current row whenever the
    // list has one to offer. (The list itself takes no Tab: as a focus scope it would hand the
    // focus back to whichever control inside it had it last.)
    keyNavigationEnabled: false
    Accessible.role: Accessible.List
    Keys.onUpPressed: moveCurrent(-1)
    Keys.onDownPressed: moveCurrent(1)
    onCountChanged: Qt.callLater(() => list.ensureCurrent()) // qmllint disable type
    onCurrentIndexChanged: if (currentIndex < 0) Qt.callLater(() => list.ensureCurrent()) // qmllint disable type
    property bool _stepping: false

    function ensureCurrent() {
        if (count === 0 || (currentIndex >= 0 && currentIndex < count && focusableRow(currentIndex)))
            return
        for (let row = Math.max(0, currentIndex); row < count; ++row) {
            if (focusableRow(row)) {
                currentIndex = row
                return
            }
        }
        for (let row = Math.min(count, currentIndex) - 1; row >= 0; --row) {
            if (focusableRow(row)) {
                currentIndex = row
                return
            }
        }
    }
    function rowEntered(row) {
        if (_stepping || rowShown(row))
            return
        const first = firstShownRow()
        if (first >= 0) {
            currentIndex = first
            revealRow(first)
        }
    }

    function focusableRow(row) {
        const kind = listModel.rowKind(row)
        return kind === ConfigListModel.Config || (kind === ConfigListModel.Header && tab === "subs")
    }
    // The band at the top that the header covers: the tab strip under the hero, or under the
    // 52 px bar once the hero has collapsed.
    function coveredTop() {
        return Math.max(52, topBand - 54 - (contentY - originY)) + 42
    }
    function rowShown(row) {
        const item = itemAtIndex(row)
        return item !== null && item.y - contentY >= coveredTop() && item.y + item.height - contentY <= height - bottomBand
    }
    function firstShownRow() {
        for (let y = contentY + coveredTop(); y < contentY + height - bottomBand; y += 20) {
            const row = indexAt(width / 2, y)
            if (row >= 0 && focusableRow(row) && rowShown(row))
                return row
        }
        for (let row = 0; row < count; ++row) {
            if (focusableRow(row))
                return row
        }
        return -1
    }
    function moveCurrent(step) {
        let row = currentIndex < 0 ? (step > 0 ? -1 : count) : currentIndex
        do {
            row += step
        } while (row >= 0 && row < count && !focusableRow(row))
        if (row < 0 || row >= count)
            return
        _stepping = true
        currentIndex = row
        revealRow(row)
        _stepping = false
    }
    function revealRow(row) {
        let item = itemAtIndex(row)
        if (!item) {
            positionViewAtIndex(row, ListView.Center)
            item = itemAtIndex(row)
            if (!item)
                return
        }
        const bottom = item.y + item.height - (height - bottomBand)
        if (bottom > contentY)
            contentY = bottom
        // Once scrolled up, the hero may open again; rows never reach under the open hero, so
        // clearing the collapsed bar is enough.
        else if (item.y - contentY < coveredTop())
            contentY = Math.max(originY, item.y - 52 - 42)
    }

    // After a paging key, the keyboard's current row follows the view when it went out of sight:
    // the first row in sight after moving up, the last one after moving down.
    function keepCurrentInSight(up) {
        if (!activeFocus || currentIndex < 0 || rowShown(currentIndex))
            return
        let row = up ? firstShownRow() : -1
        for (let y = contentY + height - bottomBand - 1; !up && y > contentY + coveredTop(); y -= 20) {
            const at = indexAt(width / 2, y)
            if (at >= 0 && focusableRow(at) && rowShown(at)) {
                row = at
                break
            }
        }
        if (row >= 0)
            currentIndex = row
    }

    // Where a lifted card or row lands: the card or row under its middle.
    function drop(row, dy) {
        const item = itemAtIndex(row)
        liftedRow = -1
        liftedCard = ""
        liftDy = 0
        if (!item)
            return
        const y = item.y + dy + item.height / 2
        let target = indexAt(width / 2, y)
        if (tab === "subs") {
            const from = listModel.cardAt(row)
            let to = target < 0 ? (dy < 0 ? 0 : listModel.cardCount - 1) : listModel.cardAt(target)
            if (from >= 0 && to >= 0 && to !== from)
                view.reorderGroups(from, to)
        } else if (tab === "imported") {
            const from = row - 1
            const last = listModel.configCount - 1
            let to = target < 0 ? (dy < 0 ? 0 : last) : Math.max(0, Math.min(last, target - 1))
            if (from >= 0 && to !== from)
                view.reorderImported(from, to)
        }
    }
}
