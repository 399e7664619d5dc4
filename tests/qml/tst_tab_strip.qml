import QtQuick
import QtTest
import Zelvonet

// The tab strip: pill geometry from the measured labels, the underline between two pills for a
// fractional page position, left-to-right order under mirroring, taps, measuring only on
// change, and scrolling the current pill into view; on the connect screen, a tapped tab is
// current at once while the pages slide to it.
Item {
    id: page
    width: 360
    height: 750

    readonly property var labels: ["Free", "Subscriptions", "Configs"]

    TextMetrics {
        id: metrics
        font.family: ZelvoTokens.fontFamily
        font.pixelSize: 13
        font.weight: 700
        font.letterSpacing: 0.05
    }

    Component {
        id: stripComponent
        Item {
            property alias strip: strip
            width: 352
            height: 42
            LayoutMirroring.enabled: true
            LayoutMirroring.childrenInherit: true
            ZelvoTabStrip {
                id: strip
                property var clicks: []
                anchors.fill: parent
                labels: page.labels
                onTabClicked: (index) => clicks.push(index)
            }
        }
    }

    Component {
        id: screenComponent
        ConnectScreen { width: 360; height: 750 }
    }

    TestCase {
        name: "ZelvoTabStrip"
        when: windowShown

        function pillWidth(label) {
            metrics.text = label
            return metrics.advanceWidth + 28
        }

        function makeStrip(props) {
            const holder = createTemporaryObject(stripComponent, page)
            verify(holder)
            const strip = holder.strip
            for (const k in props)
                strip[k] = props[k]
            verify(strip.measured)
            return strip
        }

        function test_pillGeometry() {
            const strip = makeStrip({})
            const w = page.labels.map(pillWidth)
            compare(strip.widths, w)
            compare(strip.lefts, [12, 12 + w[0] + 6, 12 + w[0] + 6 + w[1] + 6])
            compare(strip.contentWidth, strip.lefts[2] + w[2] + 12)
            const pill = findChild(strip, "tabPill1")
            compare(pill.x, strip.lefts[1])
            compare(pill.width, w[1])
            compare(pill.height, 38)
        }

        function test_underline_data() {
            // i, j: the pills the underline lies between; f: how far toward j.
            return [
                { tag: "at rest on the first", position: 0, i: 0, j: 1, f: 0 },
                { tag: "half way from the first to the second", position: 0.5, i: 0, j: 1, f: 0.5 },
                { tag: "a quarter past the second", position: 1.25, i: 1, j: 2, f: 0.25 },
                { tag: "at rest on the last", position: 2, i: 2, j: 2, f: 0 },
                { tag: "overscrolled past the last", position: 2.7, i: 2, j: 2, f: 0.7 },
                { tag: "overscrolled before the first", position: -0.3, i: 0, j: 1, f: 0 }
            ]
        }
        function test_underline(data) {
            const strip = makeStrip({ position: data.position })
            const W = strip.widths
            const L = strip.lefts
            const w = W[data.i] + (W[data.j] - W[data.i]) * data.f
            fuzzyCompare(strip.underlineWidth, 0.55 * w, 1e-9)
            fuzzyCompare(strip.underlineX, L[data.i] + (L[data.j] - L[data.i]) * data.f + 0.45 * w / 2, 1e-9)
            const line = findChild(strip, "tabUnderline")
            fuzzyCompare(line.x, strip.underlineX, 1e-9)
            compare(line.height, 3)
            compare(line.y, 42 - 1 - 3)
        }

        function test_orderStaysLeftToRightUnderMirroring() {
            const strip = makeStrip({})
            const first = findChild(strip, "tabPill0").mapToItem(strip, 0, 0).x
            const second = findChild(strip, "tabPill1").mapToItem(strip, 0, 0).x
            const third = findChild(strip, "tabPill2").mapToItem(strip, 0, 0).x
            verify(first < second && second < third)
            compare(first, 12)
        }

        function test_tapEmitsTheIndex() {
            const strip = makeStrip({})
            mouseClick(findChild(strip, "tabPill2"))
            mouseClick(findChild(strip, "tabPill0"))
            compare(strip.clicks, [2, 0])
            compare(strip.currentIndex, 0)
        }

        function test_measuresOnlyWhenTheLabelsChange() {
            const strip = makeStrip({})
            const measured = strip.widths
            strip.labels = ["Free", "Subscriptions", "Configs"]
            verify(strip.widths === measured, "same labels, measured again")
            strip.labels = ["Subscriptions", "Configs"]
            compare(strip.widths.length, 2)
            compare(strip.widths[0], pillWidth("Subscriptions"))
        }

        function test_currentTabIsBroughtIntoView() {
            const strip = makeStrip({})
            strip.parent.width = 150
            strip.currentIndex = 2
            strip.position = 2
            const maxX = strip.contentWidth - 150
            const target = Math.max(0, Math.min(maxX, strip.lefts[2] + strip.widths[2] / 2 - 75))
            verify(target > 0)
            tryCompare(strip, "scrollX", target, 1000)
            strip.currentIndex = 0
            strip.position = 0
            tryCompare(strip, "scrollX", 0, 1000)
        }

        // The label turns bold (and is brought into view) with the tap, not after the pages'
        // 280 ms slide; the screen's tab changes once they arrive.
        function test_tappedTabIsCurrentAtOnce() {
            const screen = createTemporaryObject(screenComponent, page)
            verify(screen)
            const strip = findChild(screen, "tabStrip")
            tryVerify(() => strip.measured && strip.labels.length >= 2)
            waitForRendering(screen) // the screen has placed its pages
            const view = App.connect
            const from = view.currentIndex
            const to = from === 0 ? 1 : 0
            mouseClick(findChild(strip, "tabPill" + to))
            compare(strip.currentIndex, to)
            compare(view.currentIndex, from)
            tryCompare(view, "currentIndex", to, 2000)
            compare(strip.currentIndex, to)
            // Back where the other tests expect it.
            mouseClick(findChild(strip, "tabPill" + from))
            tryCompare(view, "currentIndex", from, 2000)
        }
    }
}
