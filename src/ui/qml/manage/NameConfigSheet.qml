import QtQuick
import Zelvonet

// The naming question after a single config without a name of its own was added: one field
// pre-filled with the suggested name, all of it selected. Save answers with the trimmed text;
// Cancel, Escape or a tap beside the sheet answer with nothing.
ZelvoSheet {
    id: root

    property string suggested: ""
    property bool _answered: false

    signal answered(string name)
    signal dismissed()

    maxHeightRatio: 1
    cardPadding: 0
    cardTopPadding: 12
    cardBottomPadding: 16
    defaultAction: null

    onAboutToShow: {
        _answered = false
        nameField.text = suggested
    }
    onOpened: {
        nameField.forceActiveFocus()
        nameField.selectAll()
    }
    onClosed: if (!_answered) root.dismissed()

    SheetForm {
        id: form
        title: Tr.t("nameConfig")
        onSaved: {
            root._answered = true
            root.answered(nameField.text.trim())
            root.close()
        }
        onCanceled: root.close()

        LtrField {
            id: nameField
            objectName: "nameField"
            width: parent.width
            label: Tr.t("name")
        }
    }
}
