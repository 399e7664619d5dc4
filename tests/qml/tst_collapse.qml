import QtQuick
import QtTest
import Zelvonet
import "qrc:/Zelvonet/qml/connect/Collapse.js" as Collapse

// The arithmetic of the connect screen's header: collapse fraction, where a released scroll
// settles, when a pull fires; and the screen's own pull bookkeeping.
Item {
    id: page
    width: 360
    height: 750

    Component {
        id: screenComponent
        ConnectScreen { anchors.fill: parent }
    }

    TestCase {
        name: "Collapse"
        when: windowShown

        function test_fraction_data() {
            return [
                { tag: "top", offset: 0, d: 192, fraction: 0 },
                { tag: "half way is half collapsed", offset: 96, d: 192, fraction: 0.5 },
                { tag: "eased near the top", offset: 19.2, d: 192, fraction: 0.0198 },
                { tag: "fully", offset: 192, d: 192, fraction: 1 },
                { tag: "beyond", offset: 500, d: 192, fraction: 1 },
                { tag: "no distance", offset: 0, d: 0, fraction: 1 }
            ]
        }
        function test_fraction(data) {
            fuzzyCompare(Collapse.collapseFraction(data.offset, data.d), data.fraction, 0.002)
        }

        function test_distance() {
            compare(Collapse.collapseDistance(244), 192)
            compare(Collapse.collapseDistance(100), 108)
        }

        // Velocity: positive while the content moves up (towards the list's end).
        function test_settle_data() {
            return [
                { tag: "slow below half expands", offset: 95, v: 100, target: "expand" },
                { tag: "slow at half collapses", offset: 96, v: 0, target: "collapse" },
                { tag: "no velocity above half collapses", offset: 150, v: undefined, target: "collapse" },
                { tag: "fast flick up collapses anywhere", offset: 10, v: 701, target: "collapse" },
                { tag: "fast flick down expands anywhere", offset: 180, v: -701, target: "expand" },
                { tag: "700 is not fast", offset: 10, v: 700, target: "expand" },
                { tag: "at the top nothing to snap", offset: 0, v: 900, target: "" },
                { tag: "fully collapsed nothing to snap", offset: 192, v: -900, target: "" }
            ]
        }
        function test_settle(data) {
            compare(Collapse.settleTarget(data.offset, 192, data.v), data.target)
        }

        function test_pullFires_data() {
            return [
                { tag: "89 px", pull: 89, fired: false, status: "disconnected", fires: false },
                { tag: "90 px", pull: 90, fired: false, status: "disconnected", fires: true },
                { tag: "again in the same gesture", pull: 120, fired: true, status: "disconnected", fires: false },
                { tag: "while connected disconnects", pull: 100, fired: false, status: "connected", fires: true },
                { tag: "never while disconnecting", pull: 150, fired: false, status: "disconnecting", fires: false }
            ]
        }
        function test_pullFires(data) {
            compare(Collapse.pullFires(data.pull, data.fired, data.status), data.fires)
        }

        function test_pullShapes() {
            compare(Collapse.pullProgress(45), 0.5)
            compare(Collapse.pullProgress(500), 1.5)
            compare(Collapse.pullNudge(90), 24)
            compare(Collapse.pullNudge(300), 108 / 90 * 24)
        }

        // A pull fires once per gesture: the second release in the same gesture does nothing,
        // and a new drag arms it again.
        function test_screenFiresOncePerGesture() {
            const screen = createTemporaryObject(screenComponent, page)
            verify(screen)
            tryVerify(() => screen.currentList !== null)
            screen.pullDistance = 95
            screen.pointerUp()
            verify(screen.pullFired)
            screen.pullDistance = 89
            screen.pullFired = false
            screen.pointerUp()
            verify(!screen.pullFired)
        }

        // The header follows the list: the tab strip rises with the scroll and stops under the pill.
        function test_screenCollapsesWithTheList() {
            const screen = createTemporaryObject(screenComponent, page)
            tryVerify(() => screen.currentList !== null)
            const list = screen.currentList
            // Even an empty list is tall enough to collapse the header fully.
            verify(list.contentHeight >= list.height + 262)
            list.contentY = list.originY + screen.collapseDistance / 2
            fuzzyCompare(screen.collapseFraction, 0.5, 0.01)
            fuzzyCompare(screen.tabStripTop, screen.heroHeight - screen.collapseDistance / 2, 0.5)
            list.contentY = list.originY + screen.collapseDistance + 40
            compare(screen.collapseFraction, 1)
            compare(screen.tabStripTop, 52)
            list.contentY = list.originY
            compare(screen.collapseFraction, 0)
        }
    }
}
