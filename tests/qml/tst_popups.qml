import QtQuick
import QtTest
import Zelvonet

// Sheets and dialogs over a screen: a click inside one (on its close icon, an action, an entry)
// never reaches what lies underneath, also while it closes; Escape dismisses; Enter activates
// the default action; the keyboard reaches and activates the controls.
Item {
    id: top
    width: 360
    height: 640

    // The screen underneath: a tap handler that only watches presses, as rows and switches
    // used to, counting taps.
    property int underTaps: 0
    property int underDrags: 0
    Item {
        anchors.fill: parent
        TapHandler { onTapped: top.underTaps++ }
        // As the navigation bar's: a horizontal drag handler that watches every press.
        DragHandler {
            target: null
            yAxis.enabled: false
            onActiveChanged: if (active) top.underDrags++
        }
    }

    PrivacySheet { id: privacy }

    PickerSheet {
        id: picker
        property var values: []
        title: "Tunnel DNS"
        current: "1.1.1.1"
        entries: [
            { value: "1.1.1.1", text: "Default", icon: "dns", subtitle: "1.1.1.1", ltrSubtitle: true },
            { value: "8.8.8.8", text: "Fast", icon: "dns" },
            { value: "9.9.9.9", text: "Stable", icon: "dns" }
        ]
        property bool visibleAtPick: false
        onPicked: (value) => { values.push(value); visibleAtPick = visible }
    }

    MtuDialog {
        id: mtu
        property var saves: []
        mtu: 1500
        onSaved: (text) => saves.push(text)
    }

    Component {
        id: controlsComponent
        Column {
            property int actions: 0
            property var switchStates: []
            width: 300
            TextAction { objectName: "textAction"; text: "OK"; onClicked: parent.actions++ }
            GlassButton { objectName: "glassButton"; text: "Go"; onClicked: parent.actions++ }
            SettingsRow { objectName: "settingsRow"; icon: "dns"; title: "DNS"; onTapped: parent.actions++ }
            ZelvoSwitch { objectName: "zelvoSwitch"; onToggled: parent.actions++ }
            Swatch { objectName: "swatch"; accent: "blue"; selected: false; label: "Blue"; onPicked: parent.actions++ }
        }
    }

    TestCase {
        name: "Popups"
        when: windowShown

        function init() {
            top.underTaps = 0
            top.underDrags = 0
        }

        function openAndSettle(popup) {
            popup.open()
            tryCompare(popup, "opened", true, 2000)
        }

        function centreOf(item) {
            return item.mapToItem(top, item.width / 2, item.height / 2)
        }

        // Clicks at `item` twice: once to close the popup, once more while it is closing.
        // Neither reaches the screen; after the popup has gone, the same spot does (so the
        // counters do see clicks that are meant for them).
        function clickThroughClose(popup, item) {
            const p = centreOf(item)
            mouseClick(top, p.x, p.y)
            verify(popup.visible && !popup.opened, "closing after the click")
            mouseClick(top, p.x, p.y)
            compare(top.underTaps, 0)
            tryCompare(popup, "visible", false, 2000)
            mouseClick(top, p.x, p.y)
            compare(top.underTaps, 1)
        }

        function test_clicksStayInThePopup_data() {
            return [
                { tag: "sheet close icon", popup: "privacy", target: "privacyClose" },
                { tag: "dialog cancel", popup: "mtu", target: "mtuCancel" },
                { tag: "picker entry", popup: "picker", target: "entry:8.8.8.8" }
            ]
        }
        function test_clicksStayInThePopup(data) {
            const popup = { privacy: privacy, mtu: mtu, picker: picker }[data.popup]
            openAndSettle(popup)
            const target = findChild(popup.contentItem, data.target)
            verify(target)
            const picks = picker.values.length
            clickThroughClose(popup, target)
            if (data.popup === "picker") {
                tryCompare(picker.values, "length", picks + 1, 2000)
                compare(picker.values[picks], "8.8.8.8")
                compare(picker.visibleAtPick, false) // handed on only once the sheet has gone
            }
        }

        function test_pressInsideBodyStaysInside() {
            openAndSettle(privacy)
            const text = findChild(privacy.contentItem, "policyText")
            const p = centreOf(text)
            mouseClick(top, p.x, p.y)
            mouseDrag(top, p.x, p.y, 0, -60)
            compare(top.underTaps, 0)
            verify(privacy.opened)
            privacy.close()
            tryCompare(privacy, "visible", false, 2000)
        }

        // A sideways drag that starts inside a sheet (on its grab area) never becomes a drag of
        // what lies underneath.
        function test_dragInsideStaysInside() {
            top.underDrags = 0
            openAndSettle(picker)
            const y = picker.y + picker.height - 8
            mouseDrag(top, 60, y, 160, 0)
            compare(top.underDrags, 0)
            verify(picker.opened)
            picker.close()
            tryCompare(picker, "visible", false, 2000)
            // Without the sheet the same drag does reach it (so the counter can see drags).
            mouseDrag(top, 60, y, 160, 0)
            compare(top.underDrags, 1)
        }

        function test_escapeCloses_data() {
            return [{ tag: "sheet", popup: "privacy" }, { tag: "dialog", popup: "mtu" }, { tag: "picker", popup: "picker" }]
        }
        function test_escapeCloses(data) {
            const popup = { privacy: privacy, mtu: mtu, picker: picker }[data.popup]
            const picks = picker.values.length
            const saves = mtu.saves.length
            openAndSettle(popup)
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "visible", false, 2000)
            compare(picker.values.length, picks)
            compare(mtu.saves.length, saves)
        }

        function test_enterSavesTheMtuDialog() {
            openAndSettle(mtu)
            const field = findChild(mtu.contentItem, "mtuField")
            tryVerify(() => field.activeFocus)
            field.selectAll()
            keyClick(Qt.Key_1); keyClick(Qt.Key_4); keyClick(Qt.Key_0); keyClick(Qt.Key_0)
            keyClick(Qt.Key_Return)
            compare(mtu.saves[mtu.saves.length - 1], "1400")
            tryCompare(mtu, "visible", false, 2000)
        }

        function test_sheetOpensAtItsTop() {
            openAndSettle(privacy)
            const flick = findChild(privacy.contentItem, "policyText").parent.parent
            verify(flick.contentHeight > flick.height)
            flick.contentY = 200
            privacy.close()
            tryCompare(privacy, "visible", false, 2000)
            openAndSettle(privacy)
            compare(flick.contentY, 0)
            privacy.close()
            tryCompare(privacy, "visible", false, 2000)
        }

        function test_tabReachesAndSpacePicksAnEntry() {
            const picks = picker.values.length
            openAndSettle(picker)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            tryCompare(picker, "visible", false, 2000)
            tryCompare(picker.values, "length", picks + 1, 2000)
            compare(picker.values[picks], "8.8.8.8")
        }

        function test_keysActivateTheFocusedControl_data() {
            const rows = []
            for (const name of ["textAction", "glassButton", "settingsRow", "zelvoSwitch", "swatch"])
                for (const key of [Qt.Key_Space, Qt.Key_Return])
                    rows.push({ tag: name + (key === Qt.Key_Space ? " space" : " enter"), name: name, key: key })
            return rows
        }
        function test_keysActivateTheFocusedControl(data) {
            const column = createTemporaryObject(controlsComponent, top)
            const control = findChild(column, data.name)
            verify(control.activeFocusOnTab)
            control.forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            compare(column.actions, 1)
        }
    }
}
