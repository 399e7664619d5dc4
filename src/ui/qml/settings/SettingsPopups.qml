pragma ComponentBehavior: Bound
import QtQuick
import Zelvonet

// The settings screen's pickers and dialogs, each made the first time it opens. A popup that
// starts to close by itself tells the screen.
PopupShelf {
    id: root

    required property SettingsScreen screen
    readonly property UiSettings settings: App.settings
    readonly property SettingsView view: App.settingsView

    readonly property var _kinds: ({ theme: themeSheet, language: languageSheet, routing: routingSheet,
                                     dns: dnsSheet, stack: stackSheet, mtu: mtuDialog,
                                     restore: restoreDialog, privacy: privacySheet })

    // The popup for one of the screen's popup names, made now if need be.
    function popup(name) {
        return sheet(_kinds[name])
    }
    // Closes every popup on screen but the one named `shown` and the one named `leaving` (which
    // is closing by itself).
    function closeAllBut(shown, leaving) {
        for (const name in _kinds) {
            const p = made(_kinds[name])
            if (name !== shown && name !== leaving && p && p.visible)
                p.close()
        }
    }

    Component {
        id: themeSheet
        PickerSheet {
            objectName: "themeSheet"
            onAboutToHide: root.screen._closing("theme")
            title: Tr.t("theme")
            current: root.settings.themeMode
            entries: [
                { value: UiSettings.Light, text: Tr.t("themeLight"), icon: "light_mode" },
                { value: UiSettings.Dark, text: Tr.t("themeDark"), icon: "dark_mode" }
            ]
            onPicked: (value) => root.settings.themeMode = value
        }
    }
    Component {
        id: languageSheet
        PickerSheet {
            objectName: "languageSheet"
            onAboutToHide: root.screen._closing("language")
            title: Tr.t("language")
            current: root.settings.language
            entries: [
                { value: UiSettings.SystemLanguage, text: root.view.languageNames[UiSettings.SystemLanguage], icon: "translate" },
                { value: UiSettings.English, text: root.view.languageNames[UiSettings.English], icon: "sort_by_alpha" },
                { value: UiSettings.Persian, text: root.view.languageNames[UiSettings.Persian], icon: "language" },
                { value: UiSettings.Russian, text: root.view.languageNames[UiSettings.Russian], icon: "language" },
                { value: UiSettings.Chinese, text: root.view.languageNames[UiSettings.Chinese], icon: "language" },
                { value: UiSettings.German, text: root.view.languageNames[UiSettings.German], icon: "language" },
                { value: UiSettings.Spanish, text: root.view.languageNames[UiSettings.Spanish], icon: "language" }
            ]
            onPicked: (value) => root.settings.language = value
        }
    }
    Component {
        id: routingSheet
        PickerSheet {
            objectName: "routingSheet"
            onAboutToHide: root.screen._closing("routing")
            title: Tr.t("routingMode")
            current: root.settings.routingMode
            entries: [
                { value: UiSettings.Smart, text: Tr.t("routingSmart"), icon: "auto_awesome", subtitle: Tr.t("routingSmartSub") },
                { value: UiSettings.Global, text: Tr.t("routingGlobal"), icon: "public", subtitle: Tr.t("routingGlobalSub") }
            ]
            onPicked: (value) => root.settings.routingMode = value
        }
    }
    Component {
        id: dnsSheet
        PickerSheet {
            objectName: "dnsSheet"
            onAboutToHide: root.screen._closing("dns")
            title: Tr.t("pickDns")
            current: root.settings.tunnelDns
            entries: [
                { value: "1.1.1.1", text: Tr.t("dnsDefault"), icon: "dns", subtitle: "1.1.1.1", ltrSubtitle: true },
                { value: "8.8.8.8", text: Tr.t("dnsFastGlobal"), icon: "dns", subtitle: "8.8.8.8", ltrSubtitle: true },
                { value: "9.9.9.9", text: Tr.t("dnsStable"), icon: "dns", subtitle: "9.9.9.9", ltrSubtitle: true }
            ]
            onPicked: (value) => root.settings.tunnelDns = value
        }
    }
    Component {
        id: stackSheet
        PickerSheet {
            objectName: "stackSheet"
            onAboutToHide: root.screen._closing("stack")
            title: Tr.t("tunStack")
            note: Tr.t("tunStackSub")
            current: root.settings.tunStack
            entries: [
                { value: "gvisor", text: Tr.t("stackGvisor"), icon: "layers" },
                { value: "system", text: Tr.t("stackSystem"), icon: "layers" },
                { value: "mixed", text: Tr.t("stackMixed"), icon: "layers" }
            ]
            onPicked: (value) => root.settings.tunStack = value
        }
    }
    Component {
        id: mtuDialog
        MtuDialog {
            objectName: "mtuDialog"
            onAboutToHide: root.screen._closing("mtu")
            mtu: root.settings.mtu
            onSaved: (text) => root.view.saveMtu(text)
        }
    }
    Component {
        id: restoreDialog
        RestoreDialog {
            objectName: "restoreDialog"
            onAboutToHide: root.screen._closing("restore")
            onRestore: (text) => root.view.restoreBackup(text)
        }
    }
    Component {
        id: privacySheet
        PrivacySheet {
            objectName: "privacySheet"
            onAboutToHide: root.screen._closing("privacy")
        }
    }
}
