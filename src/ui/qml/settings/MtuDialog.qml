import QtQuick
import Zelvonet

// The MTU dialog: a number field (left to right) pre-filled with the MTU when it is set;
// Save stores the field as a number, anything that is not one as 0 (automatic).
ZelvoDialog {
    id: root

    required property int mtu
    signal saved(string text)

    title: Tr.t("mtuTitle")
    defaultAction: saveAction
    onAboutToShow: field.text = root.mtu >= 1 ? String(root.mtu) : ""
    onOpened: field.forceActiveFocus()

    Column {
        width: parent.width
        spacing: 12
        ZelvoText {
            width: parent.width
            text: Tr.t("mtuSub")
            font.pixelSize: 12
            color: ZelvoTokens.textSecondary
            horizontalAlignment: Text.AlignLeft
        }
        ZelvoTextField {
            id: field
            objectName: "mtuField"
            width: parent.width
            hint: Tr.t("mtuAuto")
            // Its hint too: the number and its hint read left to right in every language.
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            horizontalAlignment: TextEdit.AlignLeft
            inputMethodHints: Qt.ImhDigitsOnly
            onSubmitted: root.activateDefault()
        }
    }

    actions: [
        TextAction { objectName: "mtuCancel"; text: Tr.t("cancel"); onClicked: root.close() },
        TextAction {
            id: saveAction
            objectName: "mtuSave"
            text: Tr.t("save")
            onClicked: {
                root.saved(field.text)
                root.close()
            }
        }
    ]
}
