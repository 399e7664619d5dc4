import QtQuick
import QtTest
import Zelvonet

// Swipe to ping: the direction recogniser's one decision, and real mouse drags on a row inside
// a vertical list (arming, disarming, firing once, springing back, busy, taps, right to left).
Item {
    id: page
    width: 360
    height: 400

    Component {
        id: recognizerComponent
        DirectionalDragRecognizer {}
    }

    Component {
        id: listComponent
        Flickable {
            id: list
            property alias row: row
            width: 360
            height: 300
            contentHeight: 2000
            SwipePingRow {
                id: row
                property int fired: 0
                property var taps: []
                property int longPresses: 0
                width: 360
                height: 64
                onTriggered: fired++
                onTapped: (x, y) => taps.push([x, y])
                onLongPressed: longPresses++
                Rectangle { anchors.fill: parent; color: "#2A2248" }
            }
        }
    }

    // The list on the second of two horizontally swiped pages.
    Component {
        id: pagerComponent
        Flickable {
            property alias list: list
            width: 360
            height: 300
            contentWidth: 720
            contentHeight: 300
            contentX: 360
            flickableDirection: Flickable.HorizontalFlick
            Flickable {
                id: list
                property alias row: row
                x: 360
                width: 360
                height: 300
                contentHeight: 2000
                flickableDirection: Flickable.VerticalFlick
                SwipePingRow {
                    id: row
                    property int fired: 0
                    width: 360
                    height: 64
                    onTriggered: fired++
                    Rectangle { anchors.fill: parent; color: "#2A2248" }
                }
            }
        }
    }

    TestCase {
        name: "SwipePingRow"
        when: windowShown

        function test_recognizerDecidesOnce_data() {
            return [
                { tag: "within 4 px nothing is decided", dir: -1, moves: [[-3, 4]], tracked: true, decided: false, accepted: false, delta: 0 },
                { tag: "vertical gives the pointer up", dir: -1, moves: [[-2, -10]], tracked: false, decided: true, accepted: false, delta: 0 },
                { tag: "toward the other side gives it up", dir: -1, moves: [[6, 0]], tracked: false, decided: true, accepted: false, delta: 0 },
                { tag: "exact diagonal in the allowed direction is a drag", dir: -1, moves: [[-6, 6]], tracked: true, decided: true, accepted: true, delta: 6 },
                { tag: "exact diagonal toward the other side is not", dir: -1, moves: [[6, -6]], tracked: false, decided: true, accepted: false, delta: 0 },
                { tag: "right to left takes rightward drags", dir: 1, moves: [[8, 1]], tracked: true, decided: true, accepted: true, delta: 8 },
                { tag: "right to left gives up leftward ones", dir: 1, moves: [[-8, 0]], tracked: false, decided: true, accepted: false, delta: 0 },
                { tag: "a pointer given up stays given up", dir: -1, moves: [[0, 10], [-40, 10]], tracked: false, decided: true, accepted: false, delta: 0 },
                { tag: "once accepted, vertical movement keeps the drag", dir: -1, moves: [[-10, 0], [-12, 40]], tracked: true, decided: true, accepted: true, delta: 2 },
                { tag: "moving back gives a negative delta", dir: -1, moves: [[-20, 0], [-15, 0]], tracked: true, decided: true, accepted: true, delta: -5 }
            ]
        }
        function test_recognizerDecidesOnce(data) {
            const r = createTemporaryObject(recognizerComponent, page, { direction: data.dir })
            r.down(100, 100)
            let tracked = true
            for (const m of data.moves)
                tracked = r.move(100 + m[0], 100 + m[1])
            compare(tracked, data.tracked)
            compare(r.decided, data.decided)
            compare(r.accepted, data.accepted)
            compare(r.delta, data.delta)
            r.release()
            compare(r.decided, false)
            compare(r.accepted, false)
            compare(r.move(50, 100), false)
        }

        function makeList(rtl, busy) {
            const list = createTemporaryObject(listComponent, page)
            verify(list)
            list.row.rightToLeft = rtl
            list.row.busy = busy
            return list
        }

        // Presses at (x, y) and moves by (dx, dy) in small steps, keeping the button down.
        function dragBy(item, x, y, dx, dy) {
            mousePress(item, x, y)
            const steps = Math.max(1, Math.ceil(Math.max(Math.abs(dx), Math.abs(dy)) / 3))
            for (let s = 1; s <= steps; ++s)
                mouseMove(item, x + dx * s / steps, y + dy * s / steps, 5, Qt.LeftButton)
        }

        function test_dragAndRelease_data() {
            return [
                { tag: "leftward past the trigger fires", rtl: false, dx: -60, dy: 0, distance: 60, armed: true, fired: 1 },
                { tag: "leftward short of the trigger only springs back", rtl: false, dx: -40, dy: 0, distance: 40, armed: false, fired: 0 },
                { tag: "the drag stops at the maximum", rtl: false, dx: -120, dy: 0, distance: 72, armed: true, fired: 1 },
                { tag: "an exact diagonal in the allowed direction fires", rtl: false, dx: -60, dy: 60, distance: 60, armed: true, fired: 1 },
                { tag: "rightward in left to right does nothing", rtl: false, dx: 60, dy: 0, distance: 0, armed: false, fired: 0 },
                { tag: "right to left: rightward fires", rtl: true, dx: 60, dy: 0, distance: 60, armed: true, fired: 1 },
                { tag: "right to left: leftward does nothing", rtl: true, dx: -60, dy: 0, distance: 0, armed: false, fired: 0 }
            ]
        }
        function test_dragAndRelease(data) {
            const list = makeList(data.rtl, false)
            const row = list.row
            dragBy(row, 180, 32, data.dx, data.dy)
            compare(row.distance, data.distance)
            compare(row.armed, data.armed)
            // The row moves toward the drag; the list around it does not scroll.
            compare(findChild(row, "swipeSlider").x, data.rtl ? data.distance : -data.distance)
            compare(list.contentY, 0)
            compare(row.fired, 0)
            mouseRelease(row, 180 + data.dx, 32 + data.dy)
            compare(row.fired, data.fired)
            compare(row.armed, false)
            compare(row.taps.length, 0)
            if (data.distance > 0)
                verify(row.springing)
            tryCompare(row, "distance", 0, 1000)
            compare(row.fired, data.fired)
        }

        function test_indicatorTurnsMintWhenArmed() {
            const row = makeList(false, false).row
            const icon = findChild(row, "swipeIcon")
            dragBy(row, 180, 32, -30, 0)
            compare(icon.size, 20)
            compare(Qt.colorEqual(icon.color, ZelvoTokens.accentLight), true)
            mouseMove(row, 120, 32, 5, Qt.LeftButton)
            compare(row.armed, true)
            compare(icon.size, 22)
            compare(Qt.colorEqual(icon.color, "#2BE0A8"), true)
            // The indicator sits 14 px in from the uncovered (right) edge.
            const indicator = findChild(row, "swipeIndicator")
            compare(indicator.x + indicator.width, row.width - 14)
            mouseRelease(row, 120, 32)
        }

        function test_draggingBackDisarms() {
            const row = makeList(false, false).row
            dragBy(row, 200, 32, -60, 0)
            compare(row.armed, true)
            for (let x = 140; x <= 160; x += 2)
                mouseMove(row, x, 32, 5, Qt.LeftButton)
            compare(row.distance, 40)
            compare(row.armed, false)
            mouseRelease(row, 160, 32)
            compare(row.fired, 0)
        }

        function test_busyRowIgnoresDrags() {
            const list = makeList(false, true)
            const row = list.row
            dragBy(row, 180, 32, -70, 0)
            compare(row.distance, 0)
            compare(row.armed, false)
            mouseRelease(row, 110, 32)
            compare(row.fired, 0)
            compare(list.contentY, 0)
        }

        // A ping that starts elsewhere while the row is held: nothing fires, and the row does not
        // stay shifted.
        function test_rowThatTurnsBusyMidDragStillSpringsBack() {
            const row = makeList(false, false).row
            dragBy(row, 180, 32, -60, 0)
            compare(row.armed, true)
            row.busy = true
            mouseMove(row, 100, 32, 5, Qt.LeftButton)
            compare(row.distance, 60)
            mouseRelease(row, 100, 32)
            compare(row.fired, 0)
            compare(row.armed, false)
            tryCompare(row, "distance", 0, 1000)
        }

        function test_verticalDragScrollsTheListAndNeverArms() {
            const list = makeList(false, false)
            const row = list.row
            dragBy(row, 180, 50, -4, -120)
            verify(list.contentY > 40, "list scrolled by " + list.contentY)
            compare(row.distance, 0)
            compare(row.armed, false)
            mouseRelease(row, 176, -70)
            compare(row.fired, 0)
            compare(row.taps.length, 0)
        }

        function test_pagesTakeOnlyDragsTowardTheOtherSide_data() {
            return [
                { tag: "leftward pings, the pages stay", dx: -60, pageMoved: false, fired: 1 },
                { tag: "rightward swipes the pages", dx: 60, pageMoved: true, fired: 0 }
            ]
        }
        function test_pagesTakeOnlyDragsTowardTheOtherSide(data) {
            const pager = createTemporaryObject(pagerComponent, page)
            const row = pager.list.row
            dragBy(row, 180, 32, data.dx, 0)
            compare(pager.contentX !== 360, data.pageMoved)
            compare(row.armed, data.fired === 1)
            mouseRelease(row, 180 + data.dx, 32)
            compare(row.fired, data.fired)
            compare(pager.list.contentY, 0)
        }

        function test_tapsAndLongPressesPassThrough() {
            const row = makeList(false, false).row
            mouseClick(row, 30, 20)
            compare(row.taps.length, 1)
            compare(row.taps[0][0], 30)
            compare(row.taps[0][1], 20)
            mousePress(row, 300, 40)
            tryCompare(row, "longPresses", 1, 2000)
            mouseRelease(row, 300, 40)
            compare(row.taps.length, 1)
            compare(row.fired, 0)
        }
    }
}
