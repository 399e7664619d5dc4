import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Basic
import Zelvonet

// An announcement from the backend: title, body and an optional button that opens its address
// (http and https only). A dismissible one has a close icon, a close button, and the barrier
// closes it; one that is not can be left only through its button.
Popup {
    id: root

    property var announcement: ({})
    readonly property bool dismissible: announcement.dismissible !== false
    readonly property bool hasButton: announcement.hasButton === true
    readonly property bool rtl: Tr.rtl

    function show(a) {
        announcement = a
        open()
    }
    // The main button: close, then open the address when it may be opened.
    function activateButton() {
        const url = announcement.buttonUrl || ""
        close()
        App.dashboard.openExternalUrl(url)
    }
    readonly property string closeLabel: hasButton ? (rtl ? "بستن" : "Close") : (rtl ? "باشه" : "OK")

    parent: T.Overlay.overlay
    modal: true
    dim: true
    closePolicy: dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
    width: parent ? Math.min(parent.width - 48, 420) : 312
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(32, (parent.height - height) / 2) : 0
    padding: 0
    background: null
    T.Overlay.modal: Rectangle { color: ZelvoTokens.barrier }

    // Made at once, not deferred: no style brings a content item of its own to replace.
    contentItem: GlassCard { // qmllint disable deferred-property-id
        id: card
        implicitHeight: column.height + 48
        LayoutMirroring.enabled: root.rtl
        LayoutMirroring.childrenInherit: true

        Column {
            id: column
            x: 24
            y: 24
            width: card.width - 48

            Item {
                width: parent.width
                height: root.dismissible ? 24 : 0
                visible: root.dismissible
                ZelvoIcon {
                    objectName: "announcementClose"
                    anchors.right: parent.right
                    name: "close"
                    size: 20
                    color: ZelvoTokens.textFaint
                    TapHandler { onTapped: root.close() }
                }
            }
            ZelvoText {
                objectName: "announcementTitle"
                width: parent.width
                visible: text.length > 0
                text: root.announcement.title || ""
                font.pixelSize: 19
                font.weight: 800
                horizontalAlignment: Text.AlignHCenter
                bottomPadding: 12
            }
            ZelvoText {
                objectName: "announcementBody"
                width: parent.width
                visible: text.length > 0
                text: root.announcement.body || ""
                font.pixelSize: 14
                lineHeightFactor: 1.6
                color: ZelvoTokens.textSecondary
                horizontalAlignment: Text.AlignHCenter
            }
            Item { width: 1; height: 24 }
            GlassButton {
                objectName: "announcementButton"
                width: parent.width
                visible: root.hasButton
                primary: true
                text: root.announcement.buttonLabel || ""
                onClicked: root.activateButton()
            }
            Item { width: 1; height: 8; visible: root.hasButton && root.dismissible }
            GlassButton {
                objectName: "announcementDismiss"
                width: parent.width
                visible: root.dismissible || !root.hasButton
                text: root.closeLabel
                fontWeight: 600
                textColor: ZelvoTokens.textSecondary
                onClicked: root.close()
            }
        }
    }
}
