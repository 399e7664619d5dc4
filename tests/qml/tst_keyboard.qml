import QtQuick
import QtQuick.Window
import QtTest
import Zelvonet

// The keyboard on the connect screen's lists and the settings list: only the page on screen
// is in the Tab chain; Up and Down move the current config row and keep it clear of the header
// and the navigation bar; Space and Enter choose a config, the menu key and Shift+F10 ask for
// its actions; screen readers see each config as a list item. In the settings list, the row
// that takes the focus scrolls into view.
Item {
    id: top
    width: 360
    height: 750

    readonly property int configs: 30

    Component {
        id: connectComponent
        ConnectScreen { anchors.fill: parent }
    }
    Component {
        id: settingsComponent
        SettingsScreen { anchors.fill: parent }
    }
    SignalSpy {
        id: imported
        target: App.links
        signalName: "toast"
    }
    SignalSpy {
        id: actions
        target: App.connect
        signalName: "actionSheetRequested"
    }

    TestCase {
        name: "Keyboard"
        when: windowShown

        readonly property ConnectView view: App.connect

        function initTestCase() {
            const lines = []
            for (let i = 0; i < top.configs; ++i)
                lines.push("vless://11111111-2222-3333-4444-" + String(100000000000 + i) + "@kb" + i
                           + ".example.net:443?security=none#Key row " + i)
            App.links.mount()
            App.links.importDropped(lines.join("\n"), [])
            imported.wait(5000)
            App.links.unmount()
        }

        property Item screen: null

        // The connect screen on its imported tab, and that tab's list once it shows every config.
        function importedList() {
            screen = createTemporaryObject(connectComponent, top)
            view.selectTab(view.tabs.indexOf("imported"))
            const list = findChild(screen, "importedList")
            tryVerify(() => list.listModel.configCount >= top.configs && list.count === list.listModel.configCount + 2, 5000)
            waitForRendering(list)
            return list
        }
        // Tab from the tab strip until a row of the list has the focus.
        function tabIntoList(list) {
            findChild(screen, "tabPill0").forceActiveFocus(Qt.TabFocusReason)
            for (let step = 0; step < 15 && !(list.currentItem && list.currentItem.activeFocus); ++step)
                keyClick(Qt.Key_Tab)
            verify(list.currentItem && list.currentItem.activeFocus, "no row reached with Tab")
        }
        function withinItem(item, ancestor) {
            for (let p = item; p; p = p.parent) {
                if (p === ancestor)
                    return true
            }
            return false
        }

        function test_onlyThePageOnScreenIsInTheTabChain() {
            const list = importedList()
            const pages = findChild(screen, "connectPages")
            verify(pages.count >= 2)
            let hidden = 0
            for (let i = 0; i < pages.count; ++i) {
                const page = pages.itemAtIndex(i)
                if (page && page !== list) {
                    ++hidden
                    verify(!page.visible && !page.enabled, page.objectName)
                }
            }
            verify(hidden >= 1)
            // Round the whole chain from the list's row: nothing of a hidden page; and twice
            // round with Tab, the list's row is reached each time (not the control last used in it).
            tabIntoList(list)
            const row = list.currentItem
            for (let round = 0; round < 2; ++round) {
                let step = 0
                do {
                    keyClick(Qt.Key_Tab)
                } while (!row.activeFocus && ++step < 30)
                verify(row.activeFocus, "round " + round)
            }
            let item = row
            let sawList = false
            for (let step = 0; step < 80; ++step) {
                item = item.nextItemInFocusChain(true)
                if (!item)
                    break
                for (let i = 0; i < pages.count; ++i) {
                    const page = pages.itemAtIndex(i)
                    if (page && page !== list)
                        verify(!withinItem(item, page), "a stop in the hidden " + page.objectName)
                }
                sawList = sawList || withinItem(item, list)
            }
            verify(sawList)
        }

        // Keys pressed on entering the list with Tab, and the config row that ends up current
        // (1 is the first: row 0 is the card's top).
        function test_arrowKeysMoveTheCurrentRow_data() {
            return [
                { tag: "entering", keys: [], row: 1 },
                { tag: "entering after scrolling takes a row in sight", scroll: 700, keys: [], row: -2 },
                { tag: "down", keys: [Qt.Key_Down, Qt.Key_Down], row: 3 },
                { tag: "down and up", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Up], row: 2 },
                { tag: "up at the first config stays", keys: [Qt.Key_Up], row: 1 },
                { tag: "down at the last config stays", keys: new Array(top.configs + 40).fill(Qt.Key_Down), row: -1 }
            ]
        }
        function test_arrowKeysMoveTheCurrentRow(data) {
            const list = importedList()
            if (data.scroll)
                list.contentY += data.scroll
            tabIntoList(list)
            verify(list.rowShown(list.currentIndex), "row " + list.currentIndex + " entered out of sight")
            for (const key of data.keys) {
                keyClick(key)
                // The current row is on screen after every step, clear of the header and the bar.
                verify(list.rowShown(list.currentIndex), "row " + list.currentIndex + " covered")
            }
            const last = list.listModel.configCount
            if (data.row === -2)
                verify(list.currentIndex > 1)
            else
                compare(list.currentIndex, data.row < 0 ? last : data.row)
            const row = list.currentItem
            verify(row.activeFocus)
            verify(findChild(row, "rowFocusRing").visible)
            // Leaving the list takes the ring away.
            top.forceActiveFocus()
            verify(!findChild(row, "rowFocusRing").visible)
        }

        function test_keysChooseAndAskForActions_data() {
            return [
                { tag: "return selects", key: Qt.Key_Return, modifiers: Qt.NoModifier, actions: false },
                { tag: "keypad enter selects", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier, actions: false },
                { tag: "space selects", key: Qt.Key_Space, modifiers: Qt.NoModifier, actions: false },
                { tag: "menu key asks for actions", key: Qt.Key_Menu, modifiers: Qt.NoModifier, actions: true },
                { tag: "shift f10 asks for actions", key: Qt.Key_F10, modifiers: Qt.ShiftModifier, actions: true }
            ]
        }
        function test_keysChooseAndAskForActions(data) {
            const list = importedList()
            tabIntoList(list)
            // A row that is not the selected one.
            do {
                keyClick(Qt.Key_Down)
            } while (list.currentItem.model.selected)
            const uri = list.currentItem.model.uri
            const before = view.selectedUri
            actions.clear()
            keyClick(data.key, data.modifiers)
            if (data.actions) {
                compare(actions.count, 1)
                compare(actions.signalArguments[0][0].uri, uri)
                compare(view.selectedUri, before)
            } else {
                compare(actions.count, 0)
                compare(view.selectedUri, uri)
                verify(list.currentItem.model.selected)
            }
        }

        function test_rowsAreListItemsForScreenReaders() {
            const list = importedList()
            compare(list.Accessible.role, Accessible.List)
            tabIntoList(list)
            keyClick(Qt.Key_Down)
            const row = list.currentItem
            compare(row.Accessible.role, Accessible.ListItem)
            compare(row.Accessible.name, row.model.remark + ", VLESS")
            verify(row.Accessible.selectable)
            compare(row.Accessible.selected, row.model.selected)
            // The card's top and bottom are not items of the list.
            verify(list.itemAtIndex(0).Accessible.ignored)
            // Pressing it through the accessibility interface chooses it.
            if (row.model.selected)
                keyClick(Qt.Key_Down)
            const other = list.currentItem
            other.Accessible.pressAction()
            compare(view.selectedUri, other.model.uri)
            verify(other.Accessible.selected)
        }

        function test_settingsScrollToTheFocusedRow() {
            const screen = createTemporaryObject(settingsComponent, top)
            const flick = findChild(screen, "settingsList")
            waitForRendering(screen)
            findChild(screen, "themeRow").forceActiveFocus(Qt.TabFocusReason)
            compare(flick.contentY, 0)
            // Tab down to the last row and back: every stop is on screen above the bar.
            let furthest = 0
            for (const key of [Qt.Key_Tab, Qt.Key_Backtab]) {
                for (let step = 0; step < 40; ++step) {
                    keyClick(key)
                    const item = screen.Window.activeFocusItem
                    if (!withinItem(item, flick.contentItem))
                        break
                    const y = item.mapToItem(flick, 0, 0).y
                    verify(y >= 0 && y + item.height <= flick.height - ZelvoTokens.navReserve,
                           (item.objectName || item.Accessible.name) + " at " + y)
                    furthest = Math.max(furthest, flick.contentY)
                }
            }
            verify(furthest > 0)
        }
    }
}
