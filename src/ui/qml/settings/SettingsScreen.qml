import QtQuick
import QtQuick.Controls.Basic
import Zelvonet

// The settings tab: seven sections of rows; each row shows one setting and changes it, opens a
// picker or a dialog, or starts an action. The screen keeps no state of its own.
Item {
    id: root

    readonly property SettingsView view: App.settingsView

    // For the screenshots and tests: open a picker or dialog by name.
    function open(name) {
        const popups = { theme: themeSheet, language: languageSheet, routing: routingSheet, dns: dnsSheet,
                         stack: stackSheet, mtu: mtuDialog, restore: restoreDialog, privacy: privacySheet }
        if (popups[name])
            popups[name].open()
    }

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.fill: parent
        contentHeight: list.height + 16 + ZelvoTokens.navReserve
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; width: 6 }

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
                    onTapped: themeSheet.open()
                }
                RowDivider {}
                SwitchRow {
                    icon: "format_paint"; title: Tr.t("simpleTheme"); subtitle: Tr.t("simpleThemeSub")
                    checked: root.view.simpleTheme
                    onToggled: (on) => root.view.setSwitch("simpleTheme", on)
                }
                RowDivider {}
                AccentRow {
                    current: root.view.accent
                    onPicked: (accent) => root.view.setAccent(accent)
                }
                RowDivider {}
                SettingsRow {
                    icon: "translate"; title: Tr.t("language"); value: root.view.languageLabel
                    onTapped: languageSheet.open()
                }
            }

            SettingsSection {
                title: Tr.t("sectionConfigs")
                SwitchRow {
                    icon: "cloud_sync"; title: Tr.t("autoUpdateSubs"); subtitle: Tr.t("autoUpdateSubsSub")
                    checked: root.view.autoUpdateSubs
                    onToggled: (on) => root.view.setSwitch("autoUpdateSubs", on)
                }
                RowDivider {}
                SwitchRow {
                    icon: "speed"; title: Tr.t("autoPing"); subtitle: Tr.t("autoPingSub")
                    checked: root.view.autoPing
                    onToggled: (on) => root.view.setSwitch("autoPing", on)
                }
            }

            SettingsSection {
                title: Tr.t("sectionConnection")
                SettingsRow {
                    icon: "alt_route"; title: Tr.t("routingMode"); value: root.view.routingLabel
                    onTapped: routingSheet.open()
                }
                RowDivider {}
                SettingsRow {
                    objectName: "dnsRow"
                    icon: "dns"; title: Tr.t("tunnelDns"); value: root.view.dnsLabel
                    onTapped: dnsSheet.open()
                }
            }

            SettingsSection {
                title: Tr.t("sectionNetwork")
                SwitchRow {
                    icon: "shield_moon"; title: Tr.t("killSwitchToggle"); subtitle: Tr.t("killSwitchSub")
                    checked: root.view.killSwitch
                    onToggled: (on) => root.view.setSwitch("killSwitch", on)
                }
                RowDivider {}
                SwitchRow {
                    icon: "hub"; title: Tr.t("muxToggle"); subtitle: Tr.t("muxSub")
                    checked: root.view.enableMux
                    onToggled: (on) => root.view.setSwitch("enableMux", on)
                }
                RowDivider {}
                SwitchRow {
                    icon: "grain"; title: Tr.t("fragmentToggle"); subtitle: Tr.t("fragmentSub")
                    checked: root.view.enableFragment
                    onToggled: (on) => root.view.setSwitch("enableFragment", on)
                }
            }

            SettingsSection {
                title: Tr.t("sectionAdvanced")
                SettingsRow {
                    icon: "layers"; title: Tr.t("tunStack"); value: root.view.stackLabel
                    onTapped: stackSheet.open()
                }
                RowDivider {}
                SettingsRow {
                    objectName: "mtuRow"
                    icon: "straighten"; title: Tr.t("mtuTitle"); value: root.view.mtuLabel
                    onTapped: mtuDialog.open()
                }
                RowDivider {}
                SwitchRow {
                    icon: "bolt"; title: Tr.t("fakednsToggle"); subtitle: Tr.t("fakednsSub")
                    checked: root.view.enableFakedns
                    onToggled: (on) => root.view.setSwitch("enableFakedns", on)
                }
                RowDivider {}
                SwitchRow {
                    icon: "public"; title: Tr.t("ipv6Toggle"); subtitle: Tr.t("ipv6Sub")
                    checked: root.view.ipv6
                    onToggled: (on) => root.view.setSwitch("ipv6", on)
                }
            }

            SettingsSection {
                title: Tr.t("sectionData")
                SettingsRow {
                    icon: "share"; title: Tr.t("backupTitle")
                    onTapped: root.view.exportBackup()
                }
                RowDivider {}
                SettingsRow {
                    icon: "settings_backup_restore"; title: Tr.t("restoreTitle")
                    onTapped: restoreDialog.open()
                }
            }

            SettingsSection {
                title: Tr.t("sectionAbout")
                SettingsRow {
                    icon: "privacy_tip"; title: Tr.t("privacyPolicy")
                    onTapped: privacySheet.open()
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

    PickerSheet {
        id: themeSheet
        objectName: "themeSheet"
        title: Tr.t("theme")
        current: root.view.themeMode
        entries: [
            { value: "light", text: Tr.t("themeLight"), icon: "light_mode" },
            { value: "dark", text: Tr.t("themeDark"), icon: "dark_mode" }
        ]
        onPicked: (value) => root.view.setThemeMode(value)
    }
    PickerSheet {
        id: languageSheet
        objectName: "languageSheet"
        title: Tr.t("language")
        current: root.view.language
        entries: [
            { value: "system", text: root.view.languageNames.system, icon: "translate" },
            { value: "en", text: root.view.languageNames.en, icon: "sort_by_alpha" },
            { value: "fa", text: root.view.languageNames.fa, icon: "language" },
            { value: "ru", text: root.view.languageNames.ru, icon: "language" },
            { value: "zh", text: root.view.languageNames.zh, icon: "language" },
            { value: "de", text: root.view.languageNames.de, icon: "language" },
            { value: "es", text: root.view.languageNames.es, icon: "language" }
        ]
        onPicked: (value) => root.view.setLanguage(value)
    }
    PickerSheet {
        id: routingSheet
        objectName: "routingSheet"
        title: Tr.t("routingMode")
        current: root.view.routingMode
        entries: [
            { value: "smart", text: Tr.t("routingSmart"), icon: "auto_awesome", subtitle: Tr.t("routingSmartSub") },
            { value: "global", text: Tr.t("routingGlobal"), icon: "public", subtitle: Tr.t("routingGlobalSub") }
        ]
        onPicked: (value) => root.view.setRoutingMode(value)
    }
    PickerSheet {
        id: dnsSheet
        objectName: "dnsSheet"
        title: Tr.t("pickDns")
        current: root.view.tunnelDns
        entries: [
            { value: "1.1.1.1", text: Tr.t("dnsDefault"), icon: "dns", subtitle: "1.1.1.1", ltrSubtitle: true },
            { value: "8.8.8.8", text: Tr.t("dnsFastGlobal"), icon: "dns", subtitle: "8.8.8.8", ltrSubtitle: true },
            { value: "9.9.9.9", text: Tr.t("dnsStable"), icon: "dns", subtitle: "9.9.9.9", ltrSubtitle: true }
        ]
        onPicked: (value) => root.view.setTunnelDns(value)
    }
    PickerSheet {
        id: stackSheet
        objectName: "stackSheet"
        title: Tr.t("tunStack")
        note: Tr.t("tunStackSub")
        current: root.view.tunStack
        entries: [
            { value: "gvisor", text: Tr.t("stackGvisor"), icon: "layers" },
            { value: "system", text: Tr.t("stackSystem"), icon: "layers" },
            { value: "mixed", text: Tr.t("stackMixed"), icon: "layers" }
        ]
        onPicked: (value) => root.view.setTunStack(value)
    }
    MtuDialog {
        id: mtuDialog
        objectName: "mtuDialog"
        mtu: root.view.mtu
        onSaved: (text) => root.view.saveMtu(text)
    }
    RestoreDialog {
        id: restoreDialog
        objectName: "restoreDialog"
        onRestore: (text) => root.view.restoreBackup(text)
    }
    PrivacySheet {
        id: privacySheet
        objectName: "privacySheet"
    }

    Connections {
        target: root.view
        function onBackupExported() { if (root.visible) ZelvoToast.show(Tr.t("backupCopied")) }
        function onRestoreFailed() { if (root.visible) ZelvoToast.show(Tr.t("backupInvalid"), "error") }
        function onRestoreDone(message) { if (root.visible) ZelvoToast.show(message) }
    }
}
