import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Zelvonet

// Scrolling with the mouse wheel and the paging keys: on the connect screen's lists a notch
// moves three rows and stays there (the header does not snap back, nothing coasts), notches add
// up exactly and end at the list's end; Home, End, Page Up and Page Down page the list and the
// settings. A sheet scrolls with the wheel also with the toast layer over the popups, as the
// app has it. In a window wider than the column, nothing beside the column takes a click.
Item {
    id: top
    // Wide enough for a window wider than the column; the screens themselves are 360 wide.
    width: 1200
    height: 750

    readonly property int configs: 300
    readonly property real notch: 3 * 54

    Component {
        id: connectComponent
        ConnectScreen { width: 360; height: parent.height }
    }
    Component {
        id: wideComponent
        AdaptiveColumn {
            property alias screen: screen
            width: 1200
            height: parent.height
            ConnectScreen { id: screen; anchors.fill: parent }
        }
    }
    Component {
        id: settingsComponent
        SettingsScreen { width: 360; height: parent.height }
    }
    Component {
        id: privacyComponent
        PrivacySheet {}
    }
    // A window like the app's: the toasts' layer covers it above the open popups, where the
    // overlay of an application window would once take it for what the wheel is over.
    Component {
        id: windowComponent
        ApplicationWindow {
            property alias sheet: sheet
            width: 360
            height: 640
            visible: true
            ToastLayer {
                parent: T.Overlay.overlay
                anchors.fill: parent
                z: 1000
            }
            PrivacySheet { id: sheet }
        }
    }

    SignalSpy {
        id: imported
        target: App.links
        signalName: "toast"
    }

    TestCase {
        name: "Wheel"
        when: windowShown

        readonly property ConnectView view: App.connect

        function initTestCase() {
            const lines = []
            for (let i = 0; i < top.configs; ++i)
                lines.push("vless://22222222-3333-4444-5555-" + String(100000000000 + i) + "@wheel" + i
                           + ".example.net:443?security=none#Wheel row " + i)
            App.links.mount()
            App.links.importDropped(lines.join("\n"), [])
            imported.wait(5000)
            App.links.unmount()
        }

        function importedList(screen) {
            view.selectTab(view.tabs.indexOf("imported"))
            const list = findChild(screen, "importedList")
            tryVerify(() => list.listModel.configCount >= top.configs && list.count === list.listModel.configCount + 2, 5000)
            tryCompare(screen, "currentList", list)
            waitForRendering(list)
            return list
        }
        function offset(list) { return list.contentY - list.originY }
        // How far the list is scrolled, measured on its rows: the config row under the middle of
        // the view and how far into it. Unlike contentY, this does not move when the view
        // re-estimates where its rows start, so it is what the user sees move.
        function rowPosition(list) {
            const y = list.contentY + list.height / 2
            const row = list.indexAt(list.width / 2, y)
            verify(row >= 1 && row <= list.listModel.configCount, "a config row is in the middle")
            return row * 54 + (y - list.itemAtIndex(row).y)
        }
        function wheel(list, notches) {
            for (let i = 0; i < Math.abs(notches); ++i)
                mouseWheel(list, list.width / 2, list.height / 2, 0, notches > 0 ? -120 : 120)
        }

        // A notch is three rows, also the first one at the top, which leaves the header part
        // collapsed; longer than the settle delay and its animation later the list is still
        // there; as many notches back bring it back.
        function test_notches_data() {
            return [
                { tag: "one notch at the top", notches: 1 },
                { tag: "a burst of five", notches: 5 },
                { tag: "fifty in a row", notches: 50 }
            ]
        }
        function test_notches(data) {
            const screen = createTemporaryObject(connectComponent, top)
            const list = importedList(screen)
            compare(offset(list), 0)
            const start = rowPosition(list)
            wheel(list, 1)
            compare(offset(list), top.notch)
            compare(screen.collapseOffset, Math.min(top.notch, screen.collapseDistance))
            wheel(list, data.notches - 1)
            compare(rowPosition(list) - start, data.notches * top.notch)
            const reached = list.contentY
            wait(700)
            compare(list.contentY, reached)
            verify(!list.moving)
            wheel(list, -data.notches)
            compare(rowPosition(list), start)
            wheel(list, -1)
            compare(offset(list), 0)
            compare(screen.collapseFraction, 0)
        }

        // Notch after notch the list goes down by three rows each, none lost, until it stops at
        // its end with the last row in sight; the wheel never pulls it past either end (no pull
        // to connect by the wheel).
        function test_wheelEndsAtTheEnd() {
            const screen = createTemporaryObject(connectComponent, top)
            const list = importedList(screen)
            const start = rowPosition(list)
            let notches = 0
            for (; notches < 1000 && !list.atYEnd; ++notches)
                wheel(list, 1)
            wait(50)
            verify(list.atYEnd)
            verify(list.rowShown(list.count - 2), "the last config is in sight")
            const travel = rowPosition(list) - start
            verify(travel > (notches - 1) * top.notch && travel <= notches * top.notch,
                   notches + " notches moved " + travel + " px")
            wheel(list, 3)
            verify(list.atYEnd)
            compare(screen.pullDistance, 0)
            for (let i = 0; i < notches + 10 && offset(list) > 0; ++i)
                wheel(list, -1)
            compare(offset(list), 0)
            wheel(list, -3)
            compare(offset(list), 0)
            compare(screen.pullDistance, 0)
        }

        // The paging keys on the focused list; the keyboard's current row stays in sight.
        function test_keys() {
            const screen = createTemporaryObject(connectComponent, top)
            const list = importedList(screen)
            list.forceActiveFocus()
            verify(list.activeFocus)
            const page = list.height - 52 - 42 - list.bottomBand
            const start = rowPosition(list)
            keyClick(Qt.Key_PageDown)
            compare(rowPosition(list) - start, page)
            keyClick(Qt.Key_PageDown)
            compare(rowPosition(list) - start, 2 * page)
            keyClick(Qt.Key_PageUp)
            compare(rowPosition(list) - start, page)
            keyClick(Qt.Key_End)
            verify(list.atYEnd)
            verify(list.rowShown(list.count - 2))
            verify(list.currentIndex >= 0 && list.rowShown(list.currentIndex))
            keyClick(Qt.Key_Home)
            compare(offset(list), 0)
            compare(rowPosition(list), start)
            verify(list.rowShown(list.currentIndex))
            wait(700)
            compare(offset(list), 0)
        }

        function test_settingsKeysAndWheel() {
            const screen = createTemporaryObject(settingsComponent, top)
            const flick = findChild(screen, "settingsList")
            waitForRendering(screen)
            const row = findChild(screen, "themeRow")
            row.forceActiveFocus()
            keyClick(Qt.Key_End)
            verify(flick.atYEnd)
            verify(flick.contentY > flick.height)
            keyClick(Qt.Key_Home)
            compare(flick.contentY, 0)
            keyClick(Qt.Key_PageDown)
            compare(flick.contentY, flick.height - ZelvoTokens.navReserve)
            flick.contentY = 0
            mouseWheel(flick, flick.width / 2, flick.height / 2, 0, -120)
            compare(flick.contentY, 3 * ZelvoTokens.wheelLine)
        }

        // The privacy policy in its sheet: the paging keys, and the wheel down and back up in a
        // window like the app's.
        function test_sheetScrollsWithTheWheel() {
            const own = createTemporaryObject(privacyComponent, top)
            own.open()
            tryCompare(own, "opened", true, 2000)
            const policy = findChild(own.contentItem, "policyScroller")
            keyClick(Qt.Key_End)
            compare(policy.contentY, policy.contentHeight - policy.height)
            keyClick(Qt.Key_Home)
            compare(policy.contentY, 0)
            own.close()

            const window = createTemporaryObject(windowComponent, top)
            const sheet = window.sheet
            sheet.open()
            tryCompare(sheet, "opened", true, 2000)
            waitForRendering(window.contentItem)
            const scroller = findChild(sheet.contentItem, "policyScroller")
            verify(scroller.contentHeight > scroller.height)
            const p = scroller.mapToItem(window.contentItem, scroller.width / 2, scroller.height / 2)
            mouseWheel(window.contentItem, p.x, p.y, 0, -120)
            mouseWheel(window.contentItem, p.x, p.y, 0, -120)
            compare(scroller.contentY, 2 * 3 * ZelvoTokens.wheelLine)
            mouseWheel(window.contentItem, p.x, p.y, 0, 120)
            compare(scroller.contentY, 3 * ZelvoTokens.wheelLine)
            sheet.close()
            window.close()
            top.Window.window.requestActivate()
        }

        // A window wider than the column: while the pages slide to the next tab, that page
        // reaches beyond the column's right edge; a click there selects none of its rows.
        function test_nothingBesideTheColumnTakesAClick() {
            const column = createTemporaryObject(wideComponent, top)
            const screen = column.screen
            const list = importedList(screen)
            const pages = findChild(screen, "connectPages")
            const subs = view.tabs.indexOf("subs")
            const before = view.selectedUri
            const beside = column.mapToItem(top, column.width - (column.width - column.contentWidth) / 2 + 60, 500)
            // Past half way the imported page is the current one; until near the end its rows
            // still reach more than 60 px past the column. A slow machine may step past that
            // moment: the slide is then tried again.
            let clicked = false
            for (let attempt = 0; attempt < 5 && !clicked; ++attempt) {
                view.selectTab(subs)
                tryCompare(pages, "contentX", subs * pages.width)
                screen.showTab(subs + 1, true)
                for (let i = 0; i < 200 && pages.contentX < (subs + 0.55) * pages.width; ++i)
                    wait(2)
                if (pages.contentX < (subs + 0.8) * pages.width) {
                    mouseClick(top, beside.x, beside.y)
                    clicked = true
                }
                tryCompare(pages, "contentX", (subs + 1) * pages.width)
            }
            verify(clicked, "clicked while the page reached past the column")
            compare(view.selectedUri, before)
        }
    }
}
