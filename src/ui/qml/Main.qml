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
        const focus = focusPath(_focusItem)
        applyTokens()
        frame.active = false
        frame.active = true
        if (focus)
            focusRestore.begin(focus)
    }

    // The keyboard focus survives the re-creation of the content: the item that has it (or had
    // it before a popup took it) is remembered by the names of the items around it and their
    // places among same-named items, and the item found at that place in the new content takes
    // the focus again, its lists scrolled where they were.
    property Item _focusItem: null
    onActiveFocusItemChanged: {
        const item = activeFocusItem
        if (!item || item === contentItem)
            _focusItem = null
        else if (root.within(item, frame))
            _focusItem = item
    }
    function within(item, ancestor) {
        for (let p = item ? item.parent : null; p; p = p.parent) {
            if (p === ancestor)
                return true
        }
        return false
    }
    function namedWithin(anchor, name, out) {
        for (let i = 0; i < anchor.children.length; ++i) {
            const child = anchor.children[i]
            if (child.objectName === name)
                out.push(child)
            namedWithin(child, name, out)
        }
        return out
    }
    function tabStopsWithin(anchor, out) {
        for (let i = 0; i < anchor.children.length; ++i) {
            const child = anchor.children[i]
            if (child.activeFocusOnTab)
                out.push(child)
            tabStopsWithin(child, out)
        }
        return out
    }
    function focusPath(item) {
        if (!item || !root.within(item, frame))
            return null
        const chain = []
        for (let p = item; p && p !== frame; p = p.parent) {
            if (p.objectName.length > 0)
                chain.unshift(p)
        }
        const steps = []
        let anchor = frame
        for (const named of chain) {
            steps.push({ name: named.objectName, place: namedWithin(anchor, named.objectName, []).indexOf(named),
                         contentY: named instanceof Flickable ? named.contentY : undefined })
            anchor = named
        }
        return { steps: steps, stop: anchor === item ? -1 : tabStopsWithin(anchor, []).indexOf(item) }
    }
    // The item at a remembered place in the content as it is now, or null while it is not made yet.
    function itemAtPath(path) {
        let anchor = frame
        for (const step of path.steps) {
            anchor = namedWithin(anchor, step.name, [])[step.place] || null
            if (!anchor)
                return null
            if (step.contentY !== undefined)
                anchor.contentY = step.contentY
        }
        return path.stop < 0 ? anchor : (tabStopsWithin(anchor, [])[path.stop] || null)
    }
    Timer {
        id: focusRestore
        property var path: null
        property int tries: 0
        function begin(p) {
            path = p
            tries = 0
            restart()
        }
        // Parts of the content are made a frame or more after it; a few tries wait for them.
        interval: 20
        repeat: true
        onTriggered: {
            const item = root.itemAtPath(path)
            if (item)
                item.forceActiveFocus(Qt.TabFocusReason)
            if (item || ++tries >= 50)
                stop()
        }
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
        Connections {
            target: App
            function onStoreFailed(message) { ZelvoToast.show(message, "error", ZelvoTokens.durationToastError) }
        }
    }
}
