import QtQuick
import Zelvonet

// Opens the connect screen's sheets when the screen asks for them. The sheets' document is
// compiled once the screen is on screen, and each sheet is made on first use and reused.
Item {
    id: root

    Connections {
        target: App.connect
        function onManageRequested() { sheets.use((shelf) => shelf.openManage()) }
        function onActionSheetRequested(row) { sheets.use((shelf) => shelf.openActions(row)) }
        function onQrRequested(uri, remark) { sheets.use((shelf) => shelf.openQr(uri, remark)) }
        function onEditorRequested(edit) { sheets.use((shelf) => shelf.openEditor(edit)) }
        function onSubscriptionEditRequested(sub) { sheets.use((shelf) => shelf.openSubscriptionEdit(sub)) }
    }

    // A chosen file goes to the manage sheet (which ignores it once it has closed).
    Connections {
        target: App.files
        function onTextFilePicked(text) { App.manage.addFileText(text) }
        function onTextFileFailed(message) { App.manage.fileFailed() }
    }

    DeferredPopups {
        id: sheets
        source: Qt.resolvedUrl("ConnectSheetShelf.qml")
    }
}
