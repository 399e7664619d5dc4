pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Zelvonet
import "connect/Collapse.js" as Collapse

// The Connect tab: the hero (power orb, status, selected config, counters) and the tab strip
// float over the tabs' lists. Scrolling a list collapses the header into a pill; pulling it down
// past 90 px connects or disconnects. The logic lives in App.connect; this file draws and
// handles the gestures.
Item {
    id: root

    readonly property ConnectView view: App.connect
    readonly property real topInset: 0

    // Header state.
    property real pullDistance: 0
    property bool dragging: false
    property bool pullFired: false
    property bool settling: false
    property real lastScrollDelta: 0
    property real _lastOffset: 0
    property real collapseOffset: 0
    readonly property real collapseFraction: Collapse.collapseFraction(collapseOffset, collapseDistance)
    property real connectAnimation: 0
    property real heroDisconnectedHeight: 244
    property real heroConnectedHeight: 314
    readonly property real heroHeight: Collapse.lerp(heroDisconnectedHeight, heroConnectedHeight,
                                                     Collapse.easeOutCubic(connectAnimation))
    readonly property real collapseDistance: Collapse.collapseDistance(heroHeight)
    readonly property real pullNudge: Collapse.pullNudge(pullDistance)
    readonly property real tabStripTop: Math.max(52, heroHeight - collapseOffset)
    readonly property real pullProgress: Collapse.pullProgress(pullDistance)
    readonly property var currentList: pages.currentItem
    // Each tab's scroll offset, kept while its page is rebuilt (a tab set that changes).
    property var _savedOffsets: ({})

    function tabLabel(name) {
        return name === "free" ? Tr.t("tabFreeOnes") : (name === "subs" ? Tr.t("tabUserSubs") : Tr.t("tabUserConfigs"))
    }

    Component.onCompleted: view.mount()
    Component.onDestruction: view.unmount()

    Connections {
        target: root.view
        function onToast(message, icon, duration) { ZelvoToast.show(message, icon, duration) }
        function onRuntimeChanged() {
            const to = root.view.connected ? 1 : 0
            if (connectAnimationRun.running ? connectAnimationRun.to === to : root.connectAnimation === to)
                return
            connectAnimationRun.stop()
            connectAnimationRun.to = to
            connectAnimationRun.start()
        }
        function onCurrentChanged() { root.showTab(root.view.currentIndex, false) }
    }

    NumberAnimation {
        id: connectAnimationRun
        target: root
        property: "connectAnimation"
        duration: 360
    }

    // After the first frame the connect animation starts where the tunnel is, without animating.
    Connections {
        target: root.Window.window
        enabled: !root._placed
        function onFrameSwapped() {
            root._placed = true
            root.connectAnimation = root.view.connected ? 1 : 0
        }
    }
    property bool _placed: false

    // --- collapse and pull ------------------------------------------------------------------

    function recomputeCollapse() {
        const list = currentList
        if (!list)
            return
        const offset = list.contentY - list.originY
        lastScrollDelta = offset - _lastOffset
        _lastOffset = offset
        collapseOffset = Collapse.clamp(offset, 0, collapseDistance)
        const pull = Math.max(0, -offset)
        if (dragging && pull !== pullDistance && (pullDistance < 90) !== (pull < 90))
            ZelvoHaptics.selection()
        pullDistance = pull
    }

    function settleCollapse(velocity) {
        const list = currentList
        if (settling || !list)
            return
        const offset = list.contentY - list.originY
        const target = Collapse.settleTarget(offset, collapseDistance, velocity)
        if (target === "")
            return
        settling = true
        list.cancelFlick()
        settleRun.target = list
        settleRun.from = list.contentY
        settleRun.to = list.originY + (target === "collapse" ? collapseDistance : 0)
        settleRun.restart()
        settleLimit.restart()
    }

    NumberAnimation {
        id: settleRun
        property: "contentY"
        duration: 280
        easing.type: Easing.OutCubic
        onFinished: root.settling = false
    }
    Timer {
        id: settleLimit
        interval: 360
        onTriggered: root.settling = false
    }
    Timer {
        id: idleSettle
        interval: 260
        onTriggered: if (root.currentList && !root.currentList.moving) root.settleCollapse()
    }

    function pointerUp() {
        idleSettle.restart()
        if (Collapse.pullFires(pullDistance, pullFired, view.status)) {
            pullFired = true
            ZelvoHaptics.medium()
            view.onOrbTap()
        }
    }

    Connections {
        target: root.currentList
        function onContentYChanged() { root.recomputeCollapse() }
        function onOriginYChanged() { root.recomputeCollapse() }
        function onDraggingChanged() {
            const list = root.currentList
            if (list.dragging) {
                root.dragging = true
                root.pullFired = false
            } else {
                const velocity = list.verticalVelocity
                root.pointerUp()
                root.dragging = false
                root.settleCollapse(velocity)
            }
        }
        function onMovementEnded() {
            root.dragging = false
            root.settleCollapse(root.lastScrollDelta)
        }
        // The wheel and the paging keys place the list where they say: a snap under way stops.
        function onStepScrolled() {
            settleRun.stop()
            settleLimit.stop()
            root.settling = false
        }
    }

    // A new current tab: the pull resets and the header takes the new list's own collapse.
    onCurrentListChanged: {
        dragging = false
        pullFired = false
        if (pullDistance !== 0)
            pullDistance = 0
        if (currentList)
            _lastOffset = currentList.contentY - currentList.originY
        recomputeCollapse()
        Qt.callLater(() => root.settleCollapse())
    }

    // --- hero measurement -------------------------------------------------------------------

    property real _measuredAt: 0
    Timer {
        id: heroMeasure
        interval: 140
        onTriggered: {
            if (root.collapseOffset !== 0 || root.connectAnimation !== root._measuredAt)
                return
            const h = hero.implicitHeight
            if (root._measuredAt === 0 && Math.abs(h - root.heroDisconnectedHeight) > 0.5)
                root.heroDisconnectedHeight = h
            else if (root._measuredAt === 1 && Math.abs(h - root.heroConnectedHeight) > 0.5)
                root.heroConnectedHeight = h
        }
    }
    function heroLaidOut(h) {
        if (h < 160 || collapseOffset !== 0 || (connectAnimation > 0 && connectAnimation < 1))
            return
        _measuredAt = connectAnimation
        heroMeasure.restart()
    }

    // --- tabs -------------------------------------------------------------------------------

    function showTab(index, animate) {
        if (index < 0 || index >= pages.count)
            return
        const x = index * pages.width
        if (!animate) {
            pageRun.stop()
            pages.positionViewAtIndex(index, ListView.Beginning)
            return
        }
        pageRun.from = pages.contentX
        pageRun.to = x
        pageRun.index = index
        pageRun.restart()
    }
    NumberAnimation {
        id: pageRun
        property int index: 0
        target: pages
        property: "contentX"
        duration: 280
        easing.type: Easing.OutCubic
        onFinished: root.view.selectTab(index)
    }

    // Layer 1: the pages, laid out and swiped left to right in every language.
    ListView {
        id: pages
        objectName: "connectPages"
        anchors.fill: parent
        // In a window wider than the column the neighbouring pages would show beside it.
        clip: true
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 280
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: width * 3
        LayoutMirroring.enabled: false
        model: root.view.tabs
        currentIndex: root.view.currentIndex
        onMovementEnded: if (currentIndex !== root.view.currentIndex) root.view.selectTab(currentIndex)
        onCountChanged: Qt.callLater(() => root.showTab(root.view.currentIndex, false)) // qmllint disable type

        delegate: TabPage {
            required property string modelData
            required property int index
            tab: modelData
            width: pages.width
            height: pages.height
            topBand: root.topInset + root.heroHeight + 42 + 12
            // Only the page on screen takes the pointer, the keyboard and a screen reader's
            // attention; its neighbours are drawn only while the pages move.
            enabled: ListView.isCurrentItem
            visible: ListView.isCurrentItem || pages.moving || pageRun.running
            Accessible.name: root.tabLabel(modelData)
            LayoutMirroring.enabled: Tr.rtl
            LayoutMirroring.childrenInherit: true
            Component.onCompleted: {
                const saved = root._savedOffsets[modelData]
                if (saved !== undefined)
                    Qt.callLater(() => { contentY = originY + saved })
            }
            Component.onDestruction: root._savedOffsets[modelData] = contentY - originY
        }
    }

    // Layer 2: the scrim behind the header.
    HeaderScrim {
        objectName: "headerScrim"
        width: parent.width
        bandHeight: root.topInset + root.tabStripTop + 42 + root.pullNudge
        cover: root.collapseDistance > 0 ? root.collapseOffset / root.collapseDistance : 1
    }

    // Layer 3: the tab strip.
    ZelvoTabStrip {
        id: strip
        objectName: "tabStrip"
        x: 4
        width: parent.width - 8
        y: root.topInset + root.tabStripTop + root.pullNudge
        labels: Array.from(root.view.tabs, root.tabLabel)
        // A tapped tab is current from the tap on (bold, scrolled into view) while the pages
        // slide to it; the tab change itself counts once they are there.
        currentIndex: pageRun.running ? pageRun.index : root.view.currentIndex
        position: pages.width > 0 ? pages.contentX / pages.width : currentIndex
        onTabClicked: (index) => root.showTab(index, true)
    }

    // Layer 4: the hero.
    HeroBlock {
        id: hero
        objectName: "hero"
        width: parent.width
        y: root.topInset + root.pullNudge
        view: root.view
        collapse: root.collapseFraction
        pull: root.pullProgress
        // What does not fit above the tab strip slides under it instead of over it.
        height: Math.max(root.tabStripTop, 52)
        clip: true
        onOrbTapped: root.view.onOrbTap()
        onImplicitHeightChanged: root.heroLaidOut(implicitHeight)
    }

    ConnectSheets { id: sheets; objectName: "connectSheets" }
}
