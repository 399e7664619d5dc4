import QtQuick
import Zelvonet

// A config's share link as a QR code in a bottom sheet, for another device to scan: the title,
// the config's name when it has one, the code on a white rounded box, and a button that copies
// the link. show(uri, remark) fills and opens it; `closed` tells when it has gone.
ZelvoSheet {
    id: root

    property string uri: ""
    property string remark: ""

    function show(uri, remark) {
        root.uri = uri
        root.remark = remark || ""
        open()
    }

    cardPadding: 16
    cardTopPadding: 16
    cardBottomPadding: 16

    Column {
        width: parent.width

        ZelvoText {
            objectName: "qrTitle"
            width: parent.width
            text: Tr.t("shareConfigTitle")
            font.pixelSize: 16
            font.weight: 700
            horizontalAlignment: Text.AlignLeft
        }

        ZelvoText {
            objectName: "qrRemark"
            visible: root.remark.length > 0
            width: parent.width
            topPadding: 4
            text: root.remark
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: ZelvoTokens.textSecondary
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignLeft
        }

        Item { width: 1; height: 16 }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: code.width + 24
            height: code.height + 24
            radius: 18
            color: "white"

            QrCode {
                id: code
                objectName: "qrCode"
                x: 12
                y: 12
                width: 240
                height: 240
                quietZone: 10
                text: root.uri
                Accessible.role: Accessible.Graphic
                Accessible.name: root.remark.length > 0 ? Tr.t("shareConfigTitle") + ": " + root.remark : Tr.t("shareConfigTitle")
            }
        }

        Item { width: 1; height: 16 }

        GlassButton {
            objectName: "qrCopy"
            width: parent.width
            icon: "content_copy"
            text: Tr.t("copyUri")
            onClicked: {
                code.copy()
                if (root.visible)
                    ZelvoToast.show(Tr.t("copied"))
            }
        }
    }
}
