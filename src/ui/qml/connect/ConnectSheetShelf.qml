import QtQuick
import Zelvonet
import "../manage"
import "../actions"
import "../edit"
import "../qr"

// The connect screen's sheets: the manage sheet (with its naming question), a config's action
// sheet, the config editor, the QR view and scanner, and the subscription editor. Each is made
// on first use and reused.
PopupShelf {
    id: root

    function openManage() { root.sheet(manageComponent).open() }

    // The QR scanner. Its document is compiled when it is first opened, not with the screen: it
    // imports the scanner's plugin and the camera module, whose libraries then load only for the
    // people who scan.
    property Component _scanComponent: null
    function openScanner() {
        if (!_scanComponent)
            _scanComponent = Qt.createComponent("../qr/QrScanScreen.qml")
        if (_scanComponent.status !== Component.Ready) {
            console.warn("the QR scanner could not be made:", _scanComponent.errorString())
            return
        }
        const first = root.made(_scanComponent) === null
        const scan = root.sheet(_scanComponent)
        if (first) {
            scan.objectName = "qrScanScreen"
            scan.finished.connect((text) => App.manage.addScanned(text))
        }
        scan.open()
    }
    function openActions(row) {
        const sheet = root.sheet(actionComponent)
        sheet.row = row
        sheet.open()
    }
    function openQr(uri, remark) {
        const sheet = root.sheet(qrComponent)
        sheet.uri = uri
        sheet.remark = remark
        sheet.open()
    }
    function openEditor(edit) {
        const sheet = root.sheet(editorComponent)
        sheet.edit = edit
        sheet.title = edit.title
        sheet.uri = edit.uri
        sheet.remark = edit.remark
        sheet.open()
    }
    function openSubscriptionEdit(sub) {
        const sheet = root.sheet(subscriptionEditComponent)
        sheet.subscriptionId = sub.id
        sheet.name = sub.name
        sheet.url = sub.url
        sheet.open()
    }

    Component {
        id: manageComponent
        ManageSheet {
            id: manageSheet
            objectName: "manageSheet"
            manualForm: Component {
                AdvancedConfigForm {
                    objectName: "manualForm"
                    showButtons: true
                    onSaved: (link, name) => App.manage.addManual(link)
                    // Made by the manage sheet's loader, which in Qt 6.4 cannot make bound components:
                    // `manageSheet` is reached through the context, which qmllint cannot follow.
                    onCancelled: manageSheet.close() // qmllint disable unqualified
                }
            }
            onNameRequested: (suggested) => {
                const ask = root.sheet(nameComponent)
                ask.suggested = suggested
                ask.open()
            }
            // Also through the context: the file cannot use bound components (see manualForm).
            onScanRequested: root.openScanner() // qmllint disable unqualified
            onFileRequested: App.files.pickTextFile()
        }
    }
    Component {
        id: qrComponent
        QrSheet { objectName: "qrSheet" }
    }
    Component {
        id: editorComponent
        AdvancedConfigEditor {
            // What is being edited: {kind, groupId, uri, remark} as App.connect asked.
            property var edit: ({})
            objectName: "configEditor"
            onSaved: (link, name) => {
                if (edit.kind === "imported")
                    App.connect.saveImportedEdit(edit.uri, edit.remark, link, name)
                else
                    App.connect.saveSubConfigEdit(edit.groupId, edit.uri, link)
            }
        }
    }
    Component {
        id: nameComponent
        NameConfigSheet {
            objectName: "nameSheet"
            onAnswered: (name) => App.manage.answerName(name)
            onDismissed: App.manage.cancelName()
        }
    }
    Component {
        id: actionComponent
        ConfigActionSheet { objectName: "actionSheet" }
    }
    Component {
        id: subscriptionEditComponent
        SubscriptionEditSheet { objectName: "subscriptionEditSheet" }
    }
}
