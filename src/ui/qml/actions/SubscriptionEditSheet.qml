import QtQuick
import Zelvonet

// Edits a subscription's name and address. Save hands both, trimmed, to App.connect (an emptied
// field means unchanged); Cancel closes.
ZelvoSheet {
    id: root

    property string subscriptionId: ""
    property string name: ""
    property string url: ""

    maxHeightRatio: 1
    cardPadding: 0
    cardTopPadding: 12
    cardBottomPadding: 16

    onAboutToShow: {
        nameField.text = name
        urlField.text = url
    }

    SheetForm {
        title: Tr.t("editSubscription")
        onSaved: {
            const name = nameField.text.trim()
            const url = urlField.text.trim()
            root.close()
            App.connect.saveSubscriptionEdit(root.subscriptionId, name, url)
        }
        onCanceled: root.close()

        LtrField {
            id: nameField
            objectName: "subscriptionName"
            width: parent.width
            label: Tr.t("name")
        }
        LtrField {
            id: urlField
            objectName: "subscriptionUrl"
            width: parent.width
            label: Tr.t("subscriptionLink")
            multiline: true
        }
    }
}
