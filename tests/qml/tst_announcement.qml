import QtQuick
import QtTest
import Zelvonet
import ZelvoTest

// The announcement dialog: what it offers and how it can be left.
Item {
    id: top
    width: 360
    height: 750

    Component {
        id: dialogComponent
        AnnouncementDialog {}
    }
    // The same markup as rich text: shows that the probe sees a fetch when one is made.
    Component {
        id: styledComponent
        Text { textFormat: Text.StyledText }
    }

    TestCase {
        name: "Announcement"
        when: windowShown

        function make(a) {
            const d = createTemporaryObject(dialogComponent, top)
            d.show(a)
            tryCompare(d, "opened", true)
            return d
        }
        function shown(d, name) {
            const item = findChild(d.contentItem, name)
            return item !== null && item.visible
        }

        function test_dismissibleWithoutButton() {
            const d = make({ id: "a", title: "Hi", body: "News", dismissible: true, hasButton: false })
            verify(shown(d, "announcementClose"))
            verify(!shown(d, "announcementButton"))
            verify(shown(d, "announcementDismiss"))
            compare(d.closeLabel, "OK")
            // A tap on the barrier closes it.
            mouseClick(top, 5, 5)
            tryCompare(d, "visible", false)
        }

        function test_nonDismissibleWithButton() {
            const d = make({ id: "b", title: "Update", body: "", buttonLabel: "Get it",
                             buttonUrl: "https://example.org", dismissible: false, hasButton: true })
            verify(!shown(d, "announcementClose"))
            verify(shown(d, "announcementButton"))
            verify(!shown(d, "announcementDismiss"))
            mouseClick(top, 5, 5)
            wait(100)
            verify(d.visible)
        }

        function test_dismissibleWithButtonSaysClose() {
            const d = make({ id: "c", title: "T", dismissible: true, hasButton: true, buttonLabel: "Go",
                             buttonUrl: "https://example.org" })
            verify(shown(d, "announcementDismiss"))
            compare(d.closeLabel, "Close")
        }

        // Markup in an announcement is shown as it is written and loads nothing.
        function test_markupShownAsText() {
            const img = "<img src=\"http://127.0.0.1:" + Probe.port + "/x\">"
            const before = Probe.connections
            const d = make({ id: "e", title: "<b>" + img + "</b>", body: "Hi " + img, dismissible: true })
            const title = findChild(d.contentItem, "announcementTitle")
            const body = findChild(d.contentItem, "announcementBody")
            compare(body.textFormat, Text.PlainText)
            compare(title.textFormat, Text.PlainText)
            compare(body.text, "Hi " + img)
            // The literal markup takes room as text; an image that failed to load would take none.
            verify(body.contentWidth > 100)
            wait(500)
            compare(Probe.connections, before)

            const styled = createTemporaryObject(styledComponent, top, { text: img })
            tryVerify(function() { return Probe.connections > before }, 5000)
        }

        function test_badUrlClosesAndOpensNothing() {
            const d = make({ id: "d", title: "T", dismissible: false, hasButton: true, buttonLabel: "Go",
                            buttonUrl: "file:///etc/passwd" })
            verify(!App.dashboard.openExternalUrl("file:///etc/passwd"))
            verify(!App.dashboard.openExternalUrl("not a url at all"))
            d.activateButton()
            tryCompare(d, "visible", false)
        }
    }
}
