import QtQuick
import QtTest
import Zelvonet

// The power orb: its derived values over the collapse and the pull, the content per state, the
// bounce on a state change, taps, and that its turning stops while it is not shown.
Item {
    id: page
    width: 360
    height: 400

    Component {
        id: orbComponent
        PowerOrb {
            property int taps: 0
            x: 80
            y: 80
            label: "Connected"
            onTapped: taps++
        }
    }

    Component {
        id: hiddenWindowComponent
        Window {
            property alias orb: orb
            property alias ring: ring
            property alias ping: ping
            width: 300
            height: 300
            visible: false
            PowerOrb { id: orb }
            ProgressRing { id: ring; width: 20; height: 20 }
            GroupPingButton { id: ping; busy: true }
        }
    }

    TestCase {
        name: "PowerOrb"
        when: windowShown

        function makeOrb(props) {
            const orb = createTemporaryObject(orbComponent, page, props)
            verify(orb)
            return orb
        }

        function test_collapse_data() {
            return [
                { tag: "round", collapse: 0, width: 140, height: 140, glyph: 47.6, reveal: 0, rings: 1 },
                { tag: "a fifth", collapse: 0.2, width: 140 + 60 * 0.032, height: 140 - 100 * 0.032, glyph: 47.6 - 30.6 * 0.032, reveal: 0, rings: 1 - 0.032 / 0.34 },
                { tag: "half", collapse: 0.5, width: 170, height: 90, glyph: 32.3, reveal: 0, rings: 0 },
                { tag: "label threshold", collapse: 0.55, width: 140 + 60 * 0.6355, height: 140 - 100 * 0.6355, glyph: 47.6 - 30.6 * 0.6355, reveal: 0, rings: 0 },
                { tag: "label half shown", collapse: 0.775, width: 140 + 60 * 0.9544375, height: 140 - 100 * 0.9544375, glyph: 47.6 - 30.6 * 0.9544375, reveal: 0.5, rings: 0 },
                { tag: "pill", collapse: 1, width: 200, height: 40, glyph: 17, reveal: 1, rings: 0 },
                { tag: "beyond the pill", collapse: 1.4, width: 200, height: 40, glyph: 17, reveal: 1, rings: 0 },
                { tag: "below round", collapse: -0.3, width: 140, height: 140, glyph: 47.6, reveal: 0, rings: 1 }
            ]
        }
        function test_collapse(data) {
            const orb = makeOrb({ collapse: data.collapse })
            fuzzyCompare(orb.currentWidth, data.width, 1e-3)
            fuzzyCompare(orb.currentHeight, data.height, 1e-3)
            fuzzyCompare(orb.glyphSize, data.glyph, 1e-3)
            fuzzyCompare(orb.reveal, data.reveal, 1e-9)
            fuzzyCompare(orb.ringVisibility, data.rings, 1e-3)
            compare(orb.width, orb.currentWidth)
            const clip = findChild(orb, "orbLabelClip")
            compare(clip.visible, data.reveal > 0)
            fuzzyCompare(clip.width, findChild(orb, "orbLabel").width * data.reveal, 1e-6)
        }

        function test_pull_data() {
            return [
                { tag: "none", pull: 0, scale: 1, glyph: "power_settings_new" },
                { tag: "almost", pull: 0.99, scale: 1 + 0.08 * 0.99, glyph: "power_settings_new" },
                { tag: "threshold", pull: 1, scale: 1.08, glyph: "bolt" },
                { tag: "beyond", pull: 1.5, scale: 1.08, glyph: "bolt" },
                { tag: "far beyond is clamped", pull: 4, scale: 1.08, glyph: "bolt" },
                { tag: "negative", pull: -1, scale: 1, glyph: "power_settings_new" }
            ]
        }
        function test_pull(data) {
            const orb = makeOrb({ pull: data.pull })
            fuzzyCompare(orb.orbScale, data.scale, 1e-9)
            compare(orb.glyph, data.glyph)
            compare(findChild(orb, "orbGlyph").name, data.glyph)
            verify(orb.pullClamped <= 1.5 && orb.pullClamped >= 0)
            compare(findChild(orb, "orbPainter").pull, orb.pullClamped)
        }

        function test_content_data() {
            return [
                { tag: "disconnected", state: "disconnected", busy: false, connected: false },
                { tag: "connecting", state: "connecting", busy: true, connected: false },
                { tag: "connected", state: "connected", busy: false, connected: true },
                { tag: "disconnecting", state: "disconnecting", busy: true, connected: false },
                { tag: "error", state: "error", busy: false, connected: false }
            ]
        }
        function test_content(data) {
            for (const collapse of [0, 1]) {
                const orb = makeOrb({ vpnState: data.state, collapse: collapse })
                compare(orb.busy, data.busy)
                compare(findChild(orb, "orbSpinner").visible, data.busy)
                compare(findChild(orb, "orbGlyph").visible, !data.busy)
                const painter = findChild(orb, "orbPainter")
                compare(painter.connected, data.connected)
                compare(Qt.colorEqual(painter.strongColor, ZelvoTokens.accentStrong), true)
                if (!data.connected)
                    compare(orb.breath, 0)
                else
                    tryVerify(() => orb.breath > 0 && orb.breath < 1, 1000)
            }
        }

        function test_bounceOncePerStateChange() {
            const orb = makeOrb({ vpnState: "disconnected" })
            wait(50)
            compare(orb.bouncing, false)
            compare(orb.bounce, 1)
            let peak = 1
            const track = () => { peak = Math.max(peak, orb.bounce) }
            orb.bounceChanged.connect(track)
            orb.vpnState = "connecting"
            verify(orb.bouncing)
            tryCompare(orb, "bouncing", false, 1500)
            orb.bounceChanged.disconnect(track)
            fuzzyCompare(peak, 1.22, 0.01)
            compare(orb.bounce, 1)
            // The same state again is no change.
            orb.vpnState = "connecting"
            compare(orb.bouncing, false)
            orb.vpnState = "connected"
            verify(orb.bouncing)
        }

        function test_tap() {
            const orb = makeOrb({})
            mousePress(orb, 70, 70)
            compare(orb.pressed, true)
            fuzzyCompare(orb.orbScale, 0.94, 1e-9)
            mouseRelease(orb, 70, 70)
            compare(orb.taps, 1)
            compare(orb.pressed, false)
            compare(orb.orbScale, 1)
        }

        function test_turningStopsWhileNotShown() {
            const orb = makeOrb({})
            tryVerify(() => orb.turn > 0, 1000)
            verify(orb.turning)
            orb.visible = false
            compare(orb.turning, false)
            const turn = orb.turn
            wait(100)
            compare(orb.turn, turn)
            orb.visible = true
            verify(orb.turning)
            tryVerify(() => orb.turn !== turn, 1000)

            // In a window that is not shown (the app in the tray) nothing spins at all.
            const w = createTemporaryObject(hiddenWindowComponent, page)
            compare(w.orb.turning, false)
            compare(w.ring.spinning, false)
            compare(w.ping.spinning, false)
            w.show()
            tryVerify(() => w.orb.turning && w.ring.spinning && w.ping.spinning, 1000)
            w.hide()
            tryVerify(() => !w.orb.turning && !w.ring.spinning && !w.ping.spinning, 1000)
        }
    }
}
