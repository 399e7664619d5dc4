import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Basic
import Zelvonet

// The root view: one narrow window. The theme, accent and simple flag from the settings become
// the design tokens, and the content is re-created whenever one of them changes, so every
// token is read again. The locale sets the Persian flag and right-to-left mirroring.
ApplicationWindow {
    id: root

    readonly property UiSettings settings: App.settings
    readonly property bool dark: settings.themeMode !== UiSettings.Light
    // ZelvoTokens.accentOrder names the accents in the order of UiSettings.Accent.
    readonly property string accent: ZelvoTokens.accentOrder[settings.accent] || "violet"
    readonly property bool simple: settings.simpleTheme
    readonly property string frameKey: (dark ? "dark" : "light") + "/" + accent + "/" + simple
    readonly property string localeName: App.locale.value

    width: 360
    height: 750
    minimumWidth: 360
    minimumHeight: 640
    visible: true
    title: "Zelvonet"
    color: ZelvoTokens.background
    font.family: ZelvoTokens.fontFamily

    Behavior on color { ColorAnimation { duration: ZelvoTokens.durationTheme } }

    function applyTokens() {
        ZelvoTokens.accent = root.accent
        ZelvoTokens.dark = root.dark
        ZelvoTokens.simple = root.simple
    }

    onFrameKeyChanged: {
        applyTokens()
        frame.active = false
        frame.active = true
    }
    Component.onCompleted: {
        applyTokens()
        frame.active = true
    }

    Item {
        id: content
        anchors.fill: parent
        LayoutMirroring.enabled: root.localeName === "fa"
        LayoutMirroring.childrenInherit: true

        Loader {
            id: frame
            objectName: "frame"
            anchors.fill: parent
            active: false
            sourceComponent: Component {
                AuroraBackground {
                    dark: ZelvoTokens.dark
                    simple: ZelvoTokens.simple

                    GlassConfig {
                        anchors.fill: parent
                        reduce: true

                        AuthGate {
                            anchors.fill: parent
                            gate: App.authGate
                        }
                    }
                }
            }
        }

        // Toasts show above everything, open sheets and dialogs included (a sheet's copy button
        // confirms with one): the layer lives in the popups' overlay, over them, and takes no input.
        ToastLayer {
            id: toasts
            objectName: "toastLayer"
            parent: T.Overlay.overlay
            anchors.fill: parent
            z: 1000
            LayoutMirroring.enabled: root.localeName === "fa"
            LayoutMirroring.childrenInherit: true
            Component.onCompleted: ZelvoToast.layer = toasts
        }
    }
}
