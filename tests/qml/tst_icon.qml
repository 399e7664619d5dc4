import QtQuick
import QtTest
import Zelvonet

// An icon on screen: drawn in its colour and mirrored on request, redrawn when the colour
// changes (a theme switch), and nothing for an empty or unknown name.
Item {
    id: root
    width: 200
    height: 100

    Component {
        id: iconComponent
        ZelvoIcon {
            name: "arrow_back"
            size: 48
            color: "#ff0000"
        }
    }

    TestCase {
        name: "ZelvoIcon"
        when: windowShown

        function makeIcon(props) {
            const icon = createTemporaryObject(iconComponent, root, props)
            verify(icon)
            return icon
        }

        // How many pixels of the icon are drawn opaque in `color`, in the left and right halves.
        function opaqueHalves(icon, color) {
            const image = grabImage(icon)
            let left = 0
            let right = 0
            for (let y = 0; y < image.height; y += 2) {
                for (let x = 0; x < image.width; x += 2) {
                    if (Qt.colorEqual(image.pixel(x, y), color)) {
                        if (x < image.width / 2)
                            left++
                        else
                            right++
                    }
                }
            }
            return { left: left, right: right }
        }

        function test_drawn_and_mirrored_data() {
            return [
                { tag: "as drawn", mirror: false },
                { tag: "mirrored", mirror: true }
            ]
        }
        function test_drawn_and_mirrored(data) {
            const icon = makeIcon({ mirror: data.mirror })
            compare(icon.width, 48)
            verify(icon.known)
            waitForRendering(icon)
            // The arrow's head points left: more of it lies in the left half, unless mirrored.
            const halves = opaqueHalves(icon, "#ff0000")
            verify(halves.left + halves.right > 50, "drawn: " + JSON.stringify(halves))
            if (data.mirror)
                verify(halves.right > halves.left * 1.2, JSON.stringify(halves))
            else
                verify(halves.left > halves.right * 1.2, JSON.stringify(halves))
        }

        function test_colour_change_redraws() {
            const icon = makeIcon({ name: "check_circle" })
            waitForRendering(icon)
            const red = opaqueHalves(icon, "#ff0000")
            verify(red.left + red.right > 50)
            icon.color = "#00ff00"
            waitForRendering(icon)
            const green = opaqueHalves(icon, "#00ff00")
            compare(green.left + green.right, red.left + red.right)
            const stale = opaqueHalves(icon, "#ff0000")
            compare(stale.left + stale.right, 0)
        }

        function test_nothing_drawn_data() {
            return [
                { tag: "empty name", name: "", size: 48, known: false },
                { tag: "unknown name", name: "no_such_icon", size: 48, known: false },
                { tag: "no size", name: "check_circle", size: 0, known: true }
            ]
        }
        function test_nothing_drawn(data) {
            if (data.name === "no_such_icon")
                ignoreWarning('[ui] no icon named "no_such_icon"')
            const icon = makeIcon({ name: data.name, size: data.size })
            compare(icon.known, data.known)
            compare(icon.width, data.size)
            const holder = createTemporaryObject(holderComponent, root, { icon: icon })
            waitForRendering(holder)
            const image = grabImage(holder)
            let drawn = 0
            for (let y = 0; y < image.height; y += 2)
                for (let x = 0; x < image.width; x += 2)
                    if (Qt.colorEqual(image.pixel(x, y), "#ff0000"))
                        drawn++
            compare(drawn, 0)
        }
    }

    // A fixed area around an icon, so that an icon of no size can be grabbed too.
    Component {
        id: holderComponent
        Rectangle {
            required property Item icon
            width: 60
            height: 60
            color: "white"
            Component.onCompleted: icon.parent = this
        }
    }
}
