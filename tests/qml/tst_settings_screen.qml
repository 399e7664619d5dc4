import QtQuick
import QtTest
import Zelvonet

// The settings screen over the app's settings: each row opens its own picker or dialog through
// the screen's `popup`, and each switch, swatch, picker entry and the MTU dialog writes its own
// setting. Every test leaves the settings as it found them (the container is shared).
Item {
    id: top
    width: 360
    height: 750

    SettingsScreen {
        id: screen
        anchors.fill: parent
    }

    TestCase {
        name: "SettingsScreen"
        when: windowShown

        readonly property UiSettings settings: App.settings

        function cleanup() {
            screen.popup = ""
            for (const name of ["themeSheet", "languageSheet", "routingSheet", "dnsSheet", "stackSheet", "mtuDialog",
                                "restoreDialog", "privacySheet"]) {
                const popup = findChild(screen, name)   // made the first time it opens
                if (popup)
                    tryCompare(popup, "visible", false, 2000)
            }
            settings.themeMode = UiSettings.Dark
            settings.accent = UiSettings.Violet
            settings.routingMode = UiSettings.Global
            settings.tunnelDns = "1.1.1.1"
            settings.tunStack = "gvisor"
            settings.mtu = 0
        }

        // The popup of that name, made when the screen first opens it (its document may still be
        // compiling just after the screen is shown).
        function made(name) {
            tryVerify(() => findChild(screen, name) !== null, 3000)
            return findChild(screen, name)
        }

        // Scrolls the list so that the item is on screen, then clicks its centre.
        function tap(item) {
            const flick = findChild(screen, "settingsList")
            const y = item.mapToItem(flick.contentItem, 0, 0).y
            flick.contentY = Math.max(0, Math.min(y - 100, flick.contentHeight - flick.height))
            mouseClick(item)
        }

        function test_rowOpensItsPopup_data() {
            return [
                { tag: "theme", row: "themeRow", popup: "themeSheet" },
                { tag: "language", row: "languageRow", popup: "languageSheet" },
                { tag: "routing", row: "routingRow", popup: "routingSheet" },
                { tag: "dns", row: "dnsRow", popup: "dnsSheet" },
                { tag: "stack", row: "stackRow", popup: "stackSheet" },
                { tag: "mtu", row: "mtuRow", popup: "mtuDialog" },
                { tag: "restore", row: "restoreRow", popup: "restoreDialog" },
                { tag: "privacy", row: "privacyRow", popup: "privacySheet" }
            ]
        }
        function test_rowOpensItsPopup(data) {
            tap(findChild(screen, data.row))
            compare(screen.popup, data.tag)
            const popup = made(data.popup)
            tryCompare(popup, "opened", true, 2000)
            // Dismissed by the user: the screen no longer names it.
            keyClick(Qt.Key_Escape)
            compare(screen.popup, "")
            tryCompare(popup, "visible", false, 2000)
            // Shown and taken away through the property alone, as the screenshots do.
            screen.popup = data.tag
            tryCompare(popup, "opened", true, 2000)
            screen.popup = ""
            tryCompare(popup, "visible", false, 2000)
            // And shown again by its row.
            tap(findChild(screen, data.row))
            tryCompare(popup, "opened", true, 2000)
        }

        // The picker marks the current value and writes the picked one.
        function test_pickerWritesItsSetting_data() {
            return [
                { tag: "theme", property: "themeMode", current: UiSettings.Dark, pick: UiSettings.Light,
                  label: "themeLabel", text: "themeLight" },
                { tag: "routing", property: "routingMode", current: UiSettings.Global, pick: UiSettings.Smart,
                  label: "routingLabel", text: "routingSmart" },
                { tag: "dns", property: "tunnelDns", current: "1.1.1.1", pick: "8.8.8.8",
                  label: "dnsLabel", text: "dnsFastGlobal" },
                { tag: "stack", property: "tunStack", current: "gvisor", pick: "mixed",
                  label: "stackLabel", text: "stackMixed" }
            ]
        }
        function test_pickerWritesItsSetting(data) {
            screen.popup = data.tag
            const sheet = made(data.tag + "Sheet")
            tryCompare(sheet, "opened", true, 2000)
            const current = findChild(sheet.contentItem, "entry:" + data.current)
            const picked = findChild(sheet.contentItem, "entry:" + data.pick)
            verify(current && picked)
            verify(findChild(current, "checkMark").visible)
            verify(!findChild(picked, "checkMark").visible)
            mouseClick(picked)
            tryCompare(sheet, "visible", false, 2000)
            tryCompare(settings, data.property, data.pick, 2000)
            compare(screen.popup, "")
            compare(App.settingsView[data.label], Tr.t(data.text))
        }

        function test_switchWritesItsSetting_data() {
            return ["simpleTheme", "autoUpdateSubs", "autoPing", "killSwitch", "enableMux", "enableFragment",
                    "enableFakedns", "ipv6"].map(name => ({ tag: name, name: name }))
        }
        function test_switchWritesItsSetting(data) {
            const toggle = findChild(findChild(screen, data.name + "Row"), "switch")
            const before = settings[data.name]
            compare(toggle.checked, before)
            tap(toggle)
            compare(settings[data.name], !before)
            compare(toggle.checked, !before)
            tap(toggle)
            compare(settings[data.name], before)
        }

        // Swatches in the order of the accents' values, each named for its accent's colours.
        function test_swatchWritesTheAccent_data() {
            return [
                { tag: "violet", accent: UiSettings.Violet },
                { tag: "blue", accent: UiSettings.Blue },
                { tag: "rose", accent: UiSettings.Rose },
                { tag: "amber", accent: UiSettings.Amber },
                { tag: "cyan", accent: UiSettings.Cyan }
            ]
        }
        function test_swatchWritesTheAccent(data) {
            compare(ZelvoTokens.accentOrder[data.accent], data.tag)
            settings.accent = data.accent === UiSettings.Cyan ? UiSettings.Violet : UiSettings.Cyan
            const swatch = findChild(findChild(screen, "accentRow"), "swatch:" + data.tag)
            verify(!swatch.selected)
            tap(swatch)
            compare(settings.accent, data.accent)
            verify(swatch.selected)
        }

        function test_mtuDialogWritesTheMtu() {
            screen.popup = "mtu"
            const dialog = made("mtuDialog")
            tryCompare(dialog, "opened", true, 2000)
            const field = findChild(dialog.contentItem, "mtuField")
            tryVerify(() => field.activeFocus)
            keyClick(Qt.Key_1); keyClick(Qt.Key_4); keyClick(Qt.Key_0); keyClick(Qt.Key_0)
            mouseClick(findChild(dialog, "mtuSave"))
            tryCompare(settings, "mtu", 1400, 2000)
            compare(App.settingsView.mtuLabel, "1400")
            tryCompare(dialog, "visible", false, 2000)
            compare(screen.popup, "")
        }
    }
}
