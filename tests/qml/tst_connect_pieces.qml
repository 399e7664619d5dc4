import QtQuick
import QtTest
import Zelvonet

// The connect screen's small pieces: the latency badge's texts, the group ping button's busy
// state, and the sheet form with its left-to-right fields.
Item {
    id: page
    width: 360
    height: 640

    Component {
        id: badgeComponent
        PingBadge {}
    }
    Component {
        id: pingComponent
        GroupPingButton {
            property int clicks: 0
            onClicked: clicks++
        }
    }
    Component {
        id: formComponent
        SheetForm {
            property alias host: host
            property alias link: link
            property int saves: 0
            property int cancels: 0
            width: 360
            title: "Edit"
            onSaved: saves++
            onCanceled: cancels++
            LtrField { id: host; objectName: "host"; width: parent.width; label: "Host" }
            LtrField { id: link; objectName: "link"; width: parent.width; label: "Link"; multiline: true }
        }
    }

    TestCase {
        name: "ConnectPieces"
        when: windowShown

        function test_pingBadge_data() {
            return [
                { tag: "measured only", real: 900, estimated: -1, text: "900 ms", note: "" },
                { tag: "estimate differs", real: 900, estimated: 300, text: "300 ms", note: "real: 900 ms" },
                { tag: "estimate equals the measurement", real: 420, estimated: 420, text: "420 ms", note: "" },
                { tag: "estimate of zero is an estimate", real: 15, estimated: 0, text: "0 ms", note: "real: 15 ms" }
            ]
        }
        function test_pingBadge(data) {
            const b = createTemporaryObject(badgeComponent, page,
                                            { realMs: data.real, estimatedMs: data.estimated, shownColor: ZelvoTokens.pingMed })
            compare(findChild(b, "pingValue").text, data.text)
            const note = findChild(b, "pingNote")
            compare(note.visible, data.note.length > 0)
            if (data.note.length > 0)
                compare(note.text, data.note)
            compare(Qt.colorEqual(findChild(b, "pingValue").color, ZelvoTokens.pingMed), true)
        }

        function test_groupPingButton() {
            const b = createTemporaryObject(pingComponent, page, { busy: true })
            verify(b.spinning)
            mouseClick(b)
            compare(b.clicks, 0)
            b.busy = false
            compare(b.spinning, false)
            compare(findChild(b, "pingIcon").rotation, 0)
            mouseClick(b)
            compare(b.clicks, 1)
        }

        function test_sheetFormButtonsAndEnter() {
            const form = createTemporaryObject(formComponent, page)
            mouseClick(findChild(form, "sheetCancel"))
            compare(form.cancels, 1)
            mouseClick(findChild(form, "sheetSave"))
            compare(form.saves, 1)
            // Enter in the one-line field saves; in the multiline field it breaks the line.
            form.host.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Return)
            compare(form.saves, 2)
            compare(form.host.text, "a")
            form.link.forceActiveFocus()
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_C)
            compare(form.saves, 2)
            compare(form.link.text, "b\nc")
            // Tab moves the focus instead of typing a tab.
            keyClick(Qt.Key_Tab)
            compare(form.link.activeFocus, false)
            compare(form.link.text, "b\nc")
        }

        function test_ltrFieldStaysOneLineAndLeftToRight() {
            const form = createTemporaryObject(formComponent, page)
            form.host.text = "example.com\r\n"
            compare(form.host.text, "example.com")
            form.host.text = "a\nb"
            compare(form.host.text, "a b")
            compare(form.host.LayoutMirroring.enabled, false)
            compare(form.host.font.pixelSize, 14)
            compare(form.link.font.pixelSize, 12)
            // The label rests inside the empty field and floats once there is text.
            const label = findChild(form.host, "fieldLabel")
            form.host.text = ""
            compare(form.host.floating, false)
            form.host.text = "x"
            compare(form.host.floating, true)
            tryCompare(label, "y", 7, 1000)
        }
    }
}
