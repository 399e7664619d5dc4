import QtQuick
import QtTest
import Zelvonet

// The QR share sheet's layout with and without a name, and the scanner page on a machine
// without a camera: the other sources take the camera's place, and going back returns nothing,
// once.
Item {
    id: top
    width: 360
    height: 750

    QrSheet { id: sheet }

    QrScanScreen {
        id: scan
        property var results: []
        onFinished: (text) => results.push(text)
    }

    TestCase {
        name: "Qr"
        when: windowShown

        function find(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const hit = find(item.children[i], name)
                if (hit)
                    return hit
            }
            return null
        }

        function cleanup() {
            sheet.close()
            scan.close()
            tryCompare(sheet, "visible", false)
            tryCompare(scan, "visible", false)
            scan.results = []
        }

        function test_sheet_data() {
            return [
                { tag: "with a name", remark: "Germany 1" },
                { tag: "without a name", remark: "" }
            ]
        }

        function test_sheet(data) {
            sheet.show("vless://id@192.0.2.1:443#x", data.remark)
            tryCompare(sheet, "opened", true)
            const title = find(sheet.contentItem, "qrTitle")
            const remark = find(sheet.contentItem, "qrRemark")
            const code = find(sheet.contentItem, "qrCode")
            compare(code.valid, true)
            compare(code.width, 240)
            compare(remark.visible, data.remark.length > 0)
            // The code's white box starts 16 below the title, or below the name when there is one.
            const above = data.remark.length > 0 ? remark : title
            const box = code.parent
            compare(box.mapToItem(null, 0, 0).y - above.mapToItem(null, 0, above.height).y, 16)
            compare(box.width, 264)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
        }

        function test_noCameraShowsTheOtherSources() {
            if (scan.hasCamera)
                skip("this machine has a camera")
            scan.open()
            tryCompare(scan, "opened", true)
            compare(find(scan.contentItem, "qrNoCamera").visible, true)
            compare(find(scan.contentItem, "qrReticle").visible, false)
            compare(find(scan.contentItem, "qrTorch").visible, false)
            const screenButton = find(scan.contentItem, "qrScanScreen")
            compare(screenButton.visible, true)
            compare(screenButton.prominent, true)
            compare(find(scan.contentItem, "qrOpenImage").visible, true)
        }

        // The screens hold no code here: a message, and the page stays open with no result.
        function test_screenWithoutCodeStaysOpen() {
            scan.open()
            tryCompare(scan, "opened", true)
            const screenButton = find(scan.contentItem, "qrScanScreen")
            mouseClick(screenButton)
            const message = find(scan.contentItem, "qrMessage")
            tryCompare(message, "visible", true)
            verify(message.text.length > 0)
            compare(scan.opened, true)
            compare(scan.results.length, 0)
            // The reading is over: the button is usable again for another try.
            compare(screenButton.loading, false)
            compare(screenButton.enabled, true)
        }

        function test_backReturnsNothingOnce_data() {
            return [ { tag: "arrow", key: false }, { tag: "escape", key: true } ]
        }

        function test_backReturnsNothingOnce(data) {
            scan.open()
            tryCompare(scan, "opened", true)
            if (data.key)
                keyClick(Qt.Key_Escape)
            else
                mouseClick(find(scan.contentItem, "qrBack"))
            tryCompare(scan, "visible", false)
            compare(scan.results, [""])
        }
    }
}
