import QtQuick
import QtTest
import Zelvonet

// The announcement dialog: what it offers and how it can be left.
Item {
    id: top
    width: 360
    height: 750

    Component {
        id: dialogComponent
        AnnouncementDialog {}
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
