import QtQuick
import Zelvonet

// The body of an edit sheet: a grab handle, the centred title, the fields, and a row of two equal
// buttons, Cancel and Save. Enter in a one-line field saves.
Column {
    id: root

    property string title: ""
    property bool saveEnabled: true
    property real horizontalPadding: 16
    default property alias fields: fieldColumn.data

    signal saved()
    signal canceled()

    function save() {
        if (saveEnabled)
            saved()
    }

    width: parent ? parent.width : implicitWidth
    leftPadding: horizontalPadding
    rightPadding: horizontalPadding
    bottomPadding: 4

    Component.onCompleted: {
        for (let i = 0; i < fieldColumn.children.length; ++i) {
            const field = fieldColumn.children[i]
            if (field.submitted !== undefined)
                field.submitted.connect(root.save)
        }
    }

    Rectangle {
        objectName: "grabHandle"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 4
        radius: 2
        color: Qt.rgba(1, 1, 1, 0.24)
    }
    Item { width: 1; height: 10 }
    Text {
        textFormat: Text.PlainText
        objectName: "sheetTitle"
        width: root.width - root.leftPadding - root.rightPadding
        text: root.title
        color: ZelvoTokens.textPrimary
        font.family: ZelvoTokens.fontFamily
        font.pixelSize: 15
        font.weight: 800
        lineHeight: ZelvoTokens.lineHeight
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    Item { width: 1; height: 14 }
    Column {
        id: fieldColumn
        width: root.width - root.leftPadding - root.rightPadding
        spacing: 12
    }
    Item { width: 1; height: 16 }
    Row {
        id: buttons
        width: root.width - root.leftPadding - root.rightPadding
        spacing: 10

        GlassButton {
            objectName: "sheetCancel"
            width: (buttons.width - buttons.spacing) / 2
            text: Tr.t("cancel")
            onClicked: root.canceled()
        }
        GlassButton {
            objectName: "sheetSave"
            width: (buttons.width - buttons.spacing) / 2
            primary: true
            actionable: root.saveEnabled
            text: Tr.t("save")
            onClicked: root.save()
        }
    }
}
