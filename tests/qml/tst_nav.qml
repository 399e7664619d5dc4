import QtQuick
import QtTest
import Zelvonet

// The navigation bar: index mapping with and without right-to-left, taps, drags and clamping.
Item {
    id: top
    width: 360
    height: 200

    // A row underneath the bar that takes its taps the way the settings rows do.
    Component {
        id: rowComponent
        Rectangle {
            property int taps: 0
            anchors.fill: parent
            TapHandler {
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: parent.taps++
            }
        }
    }

    Component {
        id: navComponent
        LiquidNav {
            id: nav
            property var picks: []
            tabs: [{ label: "Connect", icon: "bolt" }, { label: "Settings", icon: "settings" }]
            selectedIndex: 0
            // The dashboard writes the selection back; the bar never changes it itself.
            onSelected: (index) => { picks.push(index); selectedIndex = index }
        }
    }

    TestCase {
        name: "LiquidNav"
        when: windowShown

        function makeNav(rtl) {
            const nav = createTemporaryObject(navComponent, top, { rightToLeft: rtl })
            verify(nav)
            return nav
        }

        function test_indexAt_data() {
            return [
                { tag: "ltr left slot", rtl: false, x: 10, index: 0 },
                { tag: "ltr right slot", rtl: false, x: 70, index: 1 },
                { tag: "ltr slot border", rtl: false, x: 66, index: 1 },
                { tag: "ltr past the end", rtl: false, x: 500, index: 1 },
                { tag: "ltr before the start", rtl: false, x: -40, index: 0 },
                { tag: "rtl left slot is settings", rtl: true, x: 10, index: 1 },
                { tag: "rtl right slot is connect", rtl: true, x: 70, index: 0 },
                { tag: "rtl past the end", rtl: true, x: 500, index: 0 }
            ]
        }
        function test_indexAt(data) {
            const nav = makeNav(data.rtl)
            compare(nav.indexAt(data.x), data.index)
        }

        function test_leftOfMirrors() {
            compare(makeNav(false).leftOf(1), 66)
            compare(makeNav(true).leftOf(1), 0)
            compare(makeNav(true).leftOf(0), 66)
        }

        function test_geometry() {
            const nav = makeNav(false)
            compare(nav.width, 66 * 2 + 12)
            compare(nav.height, 62)
        }

        function test_tapOnTheOtherItemSelectsAndSquashes() {
            const nav = makeNav(false)
            mouseClick(nav, 6 + 66 + 30, 30)
            compare(nav.picks, [1])
            compare(nav.selectedIndex, 1)
            tryVerify(() => nav.squashT > 0, 300)
            tryCompare(nav, "squashT", 0, 1000)
        }

        function test_tapOnTheSelectedItemMovesNothing() {
            const nav = makeNav(false)
            mouseClick(nav, 6 + 30, 30)
            compare(nav.picks, [0])
            wait(50)
            compare(nav.squashT, 0)
        }

        function test_rtlTapOnTheLeftSlotSelectsSettings() {
            const nav = makeNav(true)
            mouseClick(nav, 6 + 20, 30)
            compare(nav.picks, [1])
        }

        function test_dragEndingOverTheOtherItemSelectsWithoutSquash() {
            const nav = makeNav(false)
            nav.dragStart(30)
            nav.dragUpdate(60)
            nav.dragUpdate(100)
            compare(nav.hoveredIndex, 1)
            compare(nav.litIndex, 1)
            nav.dragEnd()
            compare(nav.picks, [1])
            compare(nav.selectedIndex, 1)
            compare(nav.dragSelection, false)
            wait(60)
            compare(nav.squashT, 0)
            compare(nav.hoveredIndex, -1)
            compare(nav.dragLeft, -1)
        }

        function test_dragEndingOverTheSelectedItemChangesNothing() {
            const nav = makeNav(false)
            nav.dragStart(30)
            nav.dragUpdate(90)
            nav.dragUpdate(40)
            nav.dragEnd()
            compare(nav.picks, [])
            compare(nav.selectedIndex, 0)
        }

        function test_rtlDragFromRightToLeftSelectsSettings() {
            const nav = makeNav(true)
            nav.dragStart(100)
            nav.dragUpdate(20)
            nav.dragEnd()
            compare(nav.picks, [1])
        }

        function test_dragPastEitherEndClamps_data() {
            return [
                { tag: "past the right end", x: 400, left: 66, index: 1 },
                { tag: "past the left end", x: -300, left: 0, index: 0 }
            ]
        }
        function test_dragPastEitherEndClamps(data) {
            const nav = makeNav(false)
            nav.selectedIndex = data.index === 1 ? 0 : 1
            nav.dragStart(66)
            nav.dragUpdate(data.x)
            compare(nav.dragLeft, data.left)
            compare(nav.hoveredIndex, data.index)
            verify(nav.scaleX <= 1.4 + 1e-9 && nav.scaleX >= 1.1)
            verify(nav.scaleY <= 1.1 && nav.scaleY >= 0.98 - 1e-9)
            nav.dragEnd()
            compare(nav.selectedIndex, data.index)
            compare(nav.scaleX, 1)
        }

        function test_nothingUnderTheBarReactsToIt() {
            const row = createTemporaryObject(rowComponent, top)
            const nav = makeNav(false)
            mouseClick(nav, 6 + 66 + 30, 30) // an item
            mouseClick(nav, 2, 2)            // the rim
            mouseDrag(nav, 6 + 20, 30, 90, 0)
            compare(nav.picks, [1])
            compare(row.taps, 0)
            mouseClick(top, 350, 190)        // beside the bar the row still takes taps
            compare(row.taps, 1)
        }

        function test_realDragWithTheMouse() {
            const nav = makeNav(false)
            mouseDrag(nav, 6 + 20, 30, 90, 0)
            tryCompare(nav, "selectedIndex", 1)
            compare(nav.squashT, 0)
        }
    }
}
