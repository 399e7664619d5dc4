import QtQuick
import QtTest
import Zelvonet

// Design-system pieces with behaviour: the glass button's states, one toast at a time, the
// adaptive column's width rule, text colours that read on their background, labels that fit
// their slot, and the menu from the keyboard.
Item {
    id: top
    width: 360
    height: 640

    Component {
        id: buttonComponent
        GlassButton {
            property int taps: 0
            text: "Go"
            width: 200
            height: 56
            onClicked: taps++
        }
    }
    Component {
        id: columnComponent
        AdaptiveColumn {
            height: 300
            Rectangle { objectName: "child"; anchors.fill: parent }
        }
    }
    Component {
        id: fitComponent
        ZelvoText {
            width: 60
            font.pixelSize: 10
            font.weight: 700
            fit: true
            horizontalAlignment: Text.AlignHCenter
        }
    }
    Component {
        id: menuComponent
        Item {
            id: host
            property string chosen: ""
            property alias menu: menu
            width: 32
            height: 32
            x: 200
            y: 40
            ZelvoMenu {
                id: menu
                ZelvoMenuItem { text: "Edit"; onTriggered: host.chosen = "edit" }
                ZelvoMenuItem { text: "Refresh"; onTriggered: host.chosen = "refresh" }
                ZelvoMenuItem { text: "Delete"; danger: true; onTriggered: host.chosen = "delete" }
            }
        }
    }
    ToastLayer {
        id: layer
        anchors.fill: parent
    }

    TestCase {
        name: "Design"
        when: windowShown

        function test_buttonStates_data() {
            return [
                { tag: "enabled", loading: false, actionable: true, taps: 1, opacity: 1 },
                { tag: "loading", loading: true, actionable: true, taps: 0, opacity: 0.5 },
                { tag: "no action", loading: false, actionable: false, taps: 0, opacity: 0.5 }
            ]
        }
        function test_buttonStates(data) {
            const b = createTemporaryObject(buttonComponent, top, { loading: data.loading, actionable: data.actionable })
            mouseClick(b)
            compare(b.taps, data.taps)
            tryCompare(b, "opacity", data.opacity, 1000)
        }

        function test_buttonPressScales() {
            const b = createTemporaryObject(buttonComponent, top)
            mousePress(b)
            tryCompare(b, "scale", 0.97, 1000)
            compare(b.taps, 0)
            mouseRelease(b)
            compare(b.taps, 1)
            tryCompare(b, "scale", 1, 1000)
        }

        function test_twoToastsLeaveTheSecond() {
            const first = layer.show("first", "check_circle", 1700)
            wait(100)
            const second = layer.show("second", "check_circle", 400)
            verify(layer.current === second)
            let bubbles = 0
            for (let i = 0; i < layer.children.length; ++i)
                if (layer.children[i].message !== undefined && layer.children[i].visible)
                    bubbles++
            compare(bubbles, 1)
            compare(second.message, "second")
            tryVerify(() => second.opacity > 0.99, 1000)
            // Stays for its duration, then leaves and is removed.
            tryVerify(() => layer.current === null, 2000)
        }

        function test_toastSitsAboveTheBar() {
            const t = layer.show("placed", "check_circle", 300)
            compare(t.y + t.height, layer.height - 96)
            fuzzyCompare(t.x + t.width / 2, layer.width / 2, 0.5)
            tryVerify(() => layer.current === null, 2000)
        }

        function test_contrastOfKnownPairs() {
            fuzzyCompare(ZelvoTokens.contrast(Qt.color("white"), Qt.color("black")), 21, 0.001)
            fuzzyCompare(ZelvoTokens.contrast(Qt.color("#767676"), Qt.color("#FFFFFF")), 4.54, 0.01)
            compare(ZelvoTokens.contrast(Qt.color("#A78BFA"), Qt.color("#A78BFA")), 1)
        }

        // Text colours made to read on what they are drawn on: the ratio is reached, the hue is
        // kept, a colour that already reads is left alone, and the shade moves away from the
        // background (darker on light, lighter on dark).
        function test_textOn_data() {
            return [
                { tag: "light accent on a white dialog", color: "#93C5FD", behind: "#FFFFFF", large: false },
                { tag: "amber accent on its tint", color: "#FBBF24", behind: "#FAF1DD", large: false },
                { tag: "cyan accent on the selected segment", color: "#67E8F9", behind: "#C4EAF3", large: false },
                { tag: "TROJAN badge on its tint", color: "#F6C453", behind: "#F9F1E4", large: false },
                { tag: "WG badge on its tint", color: "#A3E635", behind: "#EDF6E0", large: false },
                { tag: "medium ping on its tint", color: "#D97706", behind: "#F4E4D4", large: false },
                { tag: "connected status, large", color: "#2BE0A8", behind: "#ECEAF3", large: true },
                { tag: "grey faint on a tint", color: "#8B7FAA", behind: "#EAE8F0", large: false },
                { tag: "violet on white already reads", color: "#7C3AED", behind: "#FFFFFF", large: false },
                { tag: "faint on dark is made lighter", color: "#6E6592", behind: "#2A2248", large: false },
                { tag: "light accent on dark already reads", color: "#A78BFA", behind: "#201A3A", large: false }
            ]
        }
        function test_textOn(data) {
            const c = Qt.color(data.color)
            const behind = Qt.color(data.behind)
            const need = data.large ? 3 : 4.5
            const shown = ZelvoTokens.textOn(c, behind, data.large)
            verify(ZelvoTokens.contrast(shown, behind) >= need, "ratio " + ZelvoTokens.contrast(shown, behind))
            if (ZelvoTokens.contrast(c, behind) >= need) {
                verify(Qt.colorEqual(shown, c), "changed a colour that reads: " + shown)
                return
            }
            // The nearest shade: hardly more than the ratio asks for.
            verify(ZelvoTokens.contrast(shown, behind) < need + 0.1, "ratio " + ZelvoTokens.contrast(shown, behind))
            verify(Math.abs(shown.hslHue - c.hslHue) < 0.01, "hue " + c.hslHue + " -> " + shown.hslHue)
            const lightBehind = ZelvoTokens.luminance(behind) > 0.2
            verify(lightBehind ? shown.hslLightness < c.hslLightness : shown.hslLightness > c.hslLightness)
        }

        // The shades of the light theme: every accent's text on a dialog, a selected segment and a
        // badge's tint, and every badge and latency colour on its tint, reaches 4.5:1.
        function test_lightThemeTextsRead() {
            const wasDark = ZelvoTokens.dark
            const wasAccent = ZelvoTokens.accent
            ZelvoTokens.dark = false
            try {
                for (const accent of ZelvoTokens.accentOrder) {
                    ZelvoTokens.accent = accent
                    for (const behind of [ZelvoTokens.surface, ZelvoTokens.tintOver(ZelvoTokens.accentStrong, 0.22, ZelvoTokens.cardBase)])
                        verify(ZelvoTokens.contrast(ZelvoTokens.accentTextOn(behind, false), behind) >= 4.5, accent)
                    const badge = ZelvoTokens.accentLight
                    const tint = ZelvoTokens.tintOver(badge, 0.14, ZelvoTokens.rowSelected)
                    verify(ZelvoTokens.contrast(ZelvoTokens.textOn(badge, tint, false), tint) >= 4.5, "VLESS " + accent)
                }
                for (const c of ["#2BE0A8", "#F6C453", "#60A5FA", "#A3E635", "#FB923C", "#EC4899",
                                 ZelvoTokens.textFaint, ZelvoTokens.pingGood, ZelvoTokens.pingMed, ZelvoTokens.pingBad]) {
                    const tint = ZelvoTokens.tintOver(Qt.color(c), 0.14, ZelvoTokens.rowSelected)
                    verify(ZelvoTokens.contrast(ZelvoTokens.textOn(Qt.color(c), tint, false), tint) >= 4.5, c)
                }
            } finally {
                ZelvoTokens.dark = wasDark
                ZelvoTokens.accent = wasAccent
            }
        }

        // A label in a fixed slot shrinks to fit (the Russian navigation label in a 66 px item),
        // one that fits keeps its size.
        function test_fitLabel_data() {
            return [
                { tag: "long label shrinks", text: "Подключение", shrinks: true },
                { tag: "short label keeps its size", text: "Connect", shrinks: false }
            ]
        }
        function test_fitLabel(data) {
            const t = createTemporaryObject(fitComponent, top, { text: data.text })
            waitForRendering(t)
            verify(t.contentWidth <= t.width, "content " + t.contentWidth)
            verify(!t.truncated)
            compare(t.fontInfo.pixelSize < 10, data.shrinks)
        }

        function test_menuKeyboard_data() {
            return [
                { tag: "Return on the second entry", keys: [Qt.Key_Down, Qt.Key_Return], chosen: "refresh" },
                { tag: "Space on the first entry", keys: [Qt.Key_Space], chosen: "edit" },
                { tag: "Enter on the last entry", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Enter], chosen: "delete" },
                { tag: "Escape closes without a choice", keys: [Qt.Key_Escape], chosen: "" }
            ]
        }
        function test_menuKeyboard(data) {
            const host = createTemporaryObject(menuComponent, top)
            host.menu.openBelow(host, true)
            tryVerify(() => host.menu.opened)
            // Under the button, its end edge on the button's.
            fuzzyCompare(host.menu.x + host.menu.width, host.width, 1)
            for (const k of data.keys)
                keyClick(k)
            tryVerify(() => !host.menu.visible)
            compare(host.chosen, data.chosen)
        }

        function test_adaptiveColumn_data() {
            return [
                { tag: "560 is full width", width: 560, child: 560, x: 0 },
                { tag: "561 is 560 centred", width: 561, child: 560, x: 0.5 },
                { tag: "900", width: 900, child: 560, x: 170 }
            ]
        }
        function test_adaptiveColumn(data) {
            const c = createTemporaryObject(columnComponent, top, { width: data.width })
            const child = findChild(c, "child")
            compare(child.width, data.child)
            compare(child.mapToItem(c, 0, 0).x, data.x)
            compare(child.height, 300)
        }
    }
}
