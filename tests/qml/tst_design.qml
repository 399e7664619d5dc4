import QtQuick
import QtTest
import Zelvonet

// Design-system pieces with behaviour: the glass button's states, one toast at a time, and the
// adaptive column's width rule.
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
