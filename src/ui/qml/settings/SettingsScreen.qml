pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import Zelvonet

// The settings tab: seven sections of rows; each row shows one setting and changes it, opens a
// picker or a dialog, or starts an action. The settings live in App.settings; the screen holds
// only which of its pickers or dialogs is open.
Item {
    id: root

    readonly property UiSettings settings: App.settings
    readonly property SettingsView view: App.settingsView

    // The picker or dialog on screen: "theme", "language", "routing", "dns", "stack", "mtu",
    // "restore", "privacy", or "" for none. A tap on a row sets it; closing the popup clears it.
    property string popup: ""

    // The popup that is closing by itself while `popup` is cleared for it: it needs no close().
    property string _leaving: ""
    onPopupChanged: {
        const shelf = popups.made()
        if (shelf)
            shelf.closeAllBut(popup, _leaving)
        const name = popup
        if (name !== "")
            popups.use((made) => { if (root.popup === name) made.popup(name).open() })
    }
    // A popup that starts to close by itself (a choice, Escape, a tap outside) is no longer the
    // one on screen.
    function _closing(name) {
        if (popup !== name)
            return
        _leaving = name
        popup = ""
        _leaving = ""
    }

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.fill: parent
        contentHeight: list.height + 16 + ZelvoTokens.navReserve
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ZelvoScrollBar {}
        // Wheel, touchpad, and the paging keys from any row with the focus; a page is what the
        // navigation bar leaves in sight.
        WheelScroll {
            id: wheel
            flickable: flick
            pageStep: Math.max(lineStep, flick.height - ZelvoTokens.navReserve)
        }
        Keys.onPressed: (event) => wheel.keyPressed(event)

        Column {
            id: list
            x: 16
            y: 16
            width: flick.width - 32
            spacing: 16

            SettingsSection {
                title: Tr.t("sectionDisplay")
                SettingsRow {
                    objectName: "themeRow"
                    icon: "brightness_6"; title: Tr.t("theme"); value: root.view.themeLabel
                    onTapped: root.popup = "theme"
                }
                RowDivider {}
                SwitchRow {
                    objectName: "simpleThemeRow"
                    icon: "format_paint"; title: Tr.t("simpleTheme"); subtitle: Tr.t("simpleThemeSub")
                    checked: root.settings.simpleTheme
                    onToggled: (on) => root.settings.simpleTheme = on
                }
                RowDivider {}
                AccentRow {
                    objectName: "accentRow"
                    current: root.settings.accent
                    onPicked: (accent) => root.settings.accent = accent
                }
                RowDivider {}
                SettingsRow {
                    objectName: "languageRow"
                    icon: "translate"; title: Tr.t("language"); value: root.view.languageLabel
                    onTapped: root.popup = "language"
                }
            }

            SettingsSection {
                title: Tr.t("sectionConfigs")
                SwitchRow {
                    objectName: "autoUpdateSubsRow"
                    icon: "cloud_sync"; title: Tr.t("autoUpdateSubs"); subtitle: Tr.t("autoUpdateSubsSub")
                    checked: root.settings.autoUpdateSubs
                    onToggled: (on) => root.settings.autoUpdateSubs = on
                }
                RowDivider {}
                SwitchRow {
                    objectName: "autoPingRow"
                    icon: "speed"; title: Tr.t("autoPing"); subtitle: Tr.t("autoPingSub")
                    checked: root.settings.autoPing
                    onToggled: (on) => root.settings.autoPing = on
                }
            }

            SettingsSection {
                title: Tr.t("sectionConnection")
                SettingsRow {
                    objectName: "routingRow"
                    icon: "alt_route"; title: Tr.t("routingMode"); value: root.view.routingLabel
                    onTapped: root.popup = "routing"
                }
                RowDivider {}
                SettingsRow {
                    objectName: "dnsRow"
                    icon: "dns"; title: Tr.t("tunnelDns"); value: root.view.dnsLabel
                    onTapped: root.popup = "dns"
                }
            }

            SettingsSection {
                title: Tr.t("sectionNetwork")
                SwitchRow {
                    objectName: "killSwitchRow"
                    icon: "shield_moon"; title: Tr.t("killSwitchToggle"); subtitle: Tr.t("killSwitchSub")
                    checked: root.settings.killSwitch
                    onToggled: (on) => root.settings.killSwitch = on
                }
                RowDivider {}
                SwitchRow {
                    objectName: "enableMuxRow"
                    icon: "hub"; title: Tr.t("muxToggle"); subtitle: Tr.t("muxSub")
                    checked: root.settings.enableMux
                    onToggled: (on) => root.settings.enableMux = on
                }
                RowDivider {}
                SwitchRow {
                    objectName: "enableFragmentRow"
                    icon: "grain"; title: Tr.t("fragmentToggle"); subtitle: Tr.t("fragmentSub")
                    checked: root.settings.enableFragment
                    onToggled: (on) => root.settings.enableFragment = on
                }
            }

            SettingsSection {
                title: Tr.t("sectionAdvanced")
                SettingsRow {
                    objectName: "stackRow"
                    icon: "layers"; title: Tr.t("tunStack"); value: root.view.stackLabel
                    onTapped: root.popup = "stack"
                }
                RowDivider {}
                SettingsRow {
                    objectName: "mtuRow"
                    icon: "straighten"; title: Tr.t("mtuTitle"); value: root.view.mtuLabel
                    onTapped: root.popup = "mtu"
                }
                RowDivider {}
                SwitchRow {
                    objectName: "enableFakednsRow"
                    icon: "bolt"; title: Tr.t("fakednsToggle"); subtitle: Tr.t("fakednsSub")
                    checked: root.settings.enableFakedns
                    onToggled: (on) => root.settings.enableFakedns = on
                }
                RowDivider {}
                SwitchRow {
                    objectName: "ipv6Row"
                    icon: "public"; title: Tr.t("ipv6Toggle"); subtitle: Tr.t("ipv6Sub")
                    checked: root.settings.ipv6
                    onToggled: (on) => root.settings.ipv6 = on
                }
            }

            SettingsSection {
                title: Tr.t("sectionData")
                SettingsRow {
                    objectName: "backupRow"
                    icon: "share"; title: Tr.t("backupTitle")
                    onTapped: root.view.exportBackup()
                }
                RowDivider {}
                SettingsRow {
                    objectName: "restoreRow"
                    icon: "settings_backup_restore"; title: Tr.t("restoreTitle")
                    onTapped: root.popup = "restore"
                }
            }

            SettingsSection {
                title: Tr.t("sectionAbout")
                SettingsRow {
                    objectName: "privacyRow"
                    icon: "privacy_tip"; title: Tr.t("privacyPolicy")
                    onTapped: root.popup = "privacy"
                }
                RowDivider {}
                SettingsRow {
                    objectName: "versionRow"
                    icon: "info"; title: Tr.t("version"); value: App.appVersion
                    actionable: false
                }
            }
        }
    }

    // A row that takes the keyboard focus scrolls into view, clear of the navigation bar.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() { root.revealFocus() }
    }
    function revealFocus() {
        const item = root.Window.activeFocusItem
        if (!item || !root.visible)
            return
        let p = item.parent
        while (p && p !== flick.contentItem)
            p = p.parent
        if (!p)
            return
        const margin = 24
        const y = item.mapToItem(flick.contentItem, 0, 0).y
        const shown = flick.height - ZelvoTokens.navReserve
        const last = Math.max(0, flick.contentHeight - flick.height)
        if (y - margin < flick.contentY)
            flick.contentY = Math.max(0, y - margin)
        else if (y + item.height + margin > flick.contentY + shown)
            flick.contentY = Math.min(last, y + item.height + margin - shown)
    }

    // The pickers and dialogs, compiled once the screen is on screen and made when they first open.
    DeferredPopups {
        id: popups
        source: Qt.resolvedUrl("SettingsPopups.qml")
        properties: ({ screen: root })
    }

    Connections {
        target: root.view
        function onBackupExported() { if (root.visible) ZelvoToast.show(Tr.t("backupCopied")) }
        function onRestoreFailed() { if (root.visible) ZelvoToast.show(Tr.t("backupInvalid"), "error") }
        function onRestoreDone(message) { if (root.visible) ZelvoToast.show(message) }
    }
}
