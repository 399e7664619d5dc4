pragma ComponentBehavior: Bound
import QtQuick
import Zelvonet

// The floating navigation bar: a glass bar of 66 px items with a glowing pill under the
// selected one. A tap selects the item under it; a drag carries the pill (stretched by the
// speed) and selects the item it ends over. The bar never changes the selection itself: it
// calls `selected(index)`. In right-to-left languages the item order mirrors.
GlassCard {
    id: root

    // [{ label, icon }]
    required property var tabs
    required property int selectedIndex
    property bool rightToLeft: LayoutMirroring.enabled

    readonly property int count: tabs.length
    readonly property real itemWidth: ZelvoTokens.navItemWidth
    readonly property real itemHeight: ZelvoTokens.navItemHeight

    // Drag state.
    property real dragLeft: -1          // the pill's left edge while dragging; -1 at rest
    property real scaleX: 1
    property real scaleY: 1
    property real lastDragX: 0
    property int hoveredIndex: -1
    property bool dragSelection: false
    property real squashT: 0
    property int _shownIndex: selectedIndex

    signal selected(int index)

    radius: ZelvoTokens.radiusToast
    width: itemWidth * count + 2 * ZelvoTokens.navInset
    height: itemHeight + 2 * ZelvoTokens.navInset
    LayoutMirroring.enabled: false   // slots are placed by slotOf(), which mirrors by itself
    LayoutMirroring.childrenInherit: true

    function slotOf(index) { return rightToLeft ? count - 1 - index : index }
    function leftOf(index) { return itemWidth * slotOf(index) }
    function indexAt(x) {
        const i = Math.max(0, Math.min(count - 1, Math.floor(x / itemWidth)))
        return rightToLeft ? count - 1 - i : i
    }
    readonly property int litIndex: hoveredIndex >= 0 ? hoveredIndex : selectedIndex

    function tapAt(x) { selected(indexAt(x)) }
    function dragStart(x) {
        dragSelection = false
        lastDragX = x
        dragUpdate(x)
    }
    function dragUpdate(x) {
        const delta = x - lastDragX
        lastDragX = x
        dragLeft = Math.max(0, Math.min(itemWidth * count - itemWidth, x - itemWidth / 2))
        scaleX = 1.1 + Math.max(0, Math.min(Math.abs(delta) / 55, 0.3))
        scaleY = 1.1 - Math.max(0, Math.min(Math.abs(delta) / 120, 0.12))
        hoveredIndex = indexAt(x)
    }
    function dragEnd() {
        const h = hoveredIndex
        dragLeft = -1
        scaleX = 1
        scaleY = 1
        hoveredIndex = -1
        if (h >= 0 && h !== selectedIndex) {
            dragSelection = true
            selected(h)
        }
    }

    onSelectedIndexChanged: {
        if (selectedIndex === _shownIndex)
            return
        _shownIndex = selectedIndex
        if (dragSelection) {
            dragSelection = false
            return
        }
        squash.restart()
    }

    NumberAnimation {
        id: squash
        target: root
        property: "squashT"
        from: 0
        to: 1
        duration: ZelvoTokens.durationSquash
        onFinished: root.squashT = 0
    }

    // The bar takes every press inside it, also on its rim between the items, and keeps it:
    // nothing underneath reacts to a click or drag on the bar (Qt offers a press that an item
    // accepted to the pointer handlers below it too, and a handler there, such as a settings
    // row's, would take it over). So the bar's own tap and drag are read here as well: a
    // release without a drag taps the item under it; a move past the drag distance drags the
    // pill.
    MouseArea {
        id: input
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        preventStealing: true
        property real pressX: 0
        property bool dragging: false
        // The press and move positions on the row of items.
        function rowX(x) { return x - area.x }
        onPressed: (mouse) => {
            pressX = mouse.x
            dragging = false
        }
        onPositionChanged: (mouse) => {
            if (!(mouse.buttons & Qt.LeftButton))
                return
            if (!dragging && Math.abs(mouse.x - pressX) >= Application.styleHints.startDragDistance) {
                dragging = true
                root.dragStart(rowX(pressX))
            }
            if (dragging)
                root.dragUpdate(rowX(mouse.x))
        }
        onReleased: (mouse) => {
            if (dragging) {
                dragging = false
                root.dragEnd()
            } else if (mouse.button === Qt.LeftButton && area.contains(Qt.point(rowX(mouse.x), mouse.y - area.y))) {
                root.tapAt(rowX(mouse.x))
            }
        }
        onCanceled: {
            if (dragging) {
                dragging = false
                root.dragEnd()
            }
        }
    }

    Item {
        id: area
        x: ZelvoTokens.navInset
        y: ZelvoTokens.navInset
        width: root.itemWidth * root.count
        height: root.itemHeight

        NavPill {
            id: pill
            objectName: "navPill"
            readonly property real restX: root.leftOf(root.selectedIndex)
            readonly property real s: Math.sin(Math.PI * root.squashT)
            x: root.dragLeft >= 0 ? root.dragLeft : restX
            width: root.itemWidth
            height: root.itemHeight
            pillScaleX: root.dragLeft >= 0 ? root.scaleX : 1 + 0.16 * s
            pillScaleY: root.dragLeft >= 0 ? root.scaleY : 1 - 0.1 * s
            Behavior on x {
                enabled: root.dragLeft < 0
                NumberAnimation { duration: ZelvoTokens.durationSlide; easing.type: Easing.OutBack }
            }
        }

        Repeater {
            model: root.tabs
            NavItem {
                required property int index
                required property var modelData
                x: root.leftOf(index)
                width: root.itemWidth
                height: root.itemHeight
                label: modelData.label
                icon: modelData.icon
                lit: root.litIndex === index
                onActivated: root.selected(index)
            }
        }
    }
}
