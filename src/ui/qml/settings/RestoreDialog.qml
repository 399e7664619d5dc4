import QtQuick
import Zelvonet

// The restore dialog: paste a backup document (left to right, 3 to 6 lines) and restore it.
ZelvoDialog {
    id: root

    signal restore(string text)

    title: Tr.t("restoreTitle")
    defaultAction: restoreAction
    onAboutToShow: field.text = ""
    onOpened: field.forceActiveFocus()

    Column {
        width: parent.width
        spacing: 12
        ZelvoText {
            width: parent.width
            text: Tr.t("restorePasteHint")
            font.pixelSize: 12
            color: ZelvoTokens.textSecondary
            horizontalAlignment: Text.AlignLeft
        }
        ZelvoTextField {
            id: field
            objectName: "restoreField"
            width: parent.width
            hint: "{\"app\":\"zelvonet\", …}"
            minLines: 3
            maxLines: 6
            font.pixelSize: 12
            // Its hint too: a backup document reads left to right in every language.
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            horizontalAlignment: TextEdit.AlignLeft
            onSubmitted: root.activateDefault()
        }
    }

    actions: [
        TextAction { text: Tr.t("cancel"); onClicked: root.close() },
        TextAction {
            id: restoreAction
            objectName: "restoreConfirm"
            text: Tr.t("restoreTitle")
            onClicked: {
                const text = field.text
                root.close()
                root.restore(text)
            }
        }
    ]
}
