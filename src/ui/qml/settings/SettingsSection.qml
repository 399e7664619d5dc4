import QtQuick
import Zelvonet

// A titled group of settings rows on one glass card, rows separated by indented dividers.
Column {
    id: root

    required property string title
    default property alias rows: card.rowData

    width: parent ? parent.width : 0
    spacing: 8

    ZelvoText {
        width: parent.width
        leftPadding: 6
        rightPadding: 6
        text: root.title
        font.pixelSize: 13
        font.weight: 600
        color: ZelvoTokens.textSecondary
    }

    GlassCard {
        id: card
        property alias rowData: rowColumn.data
        width: parent.width
        height: rowColumn.height

        Column {
            id: rowColumn
            width: parent.width
        }
    }
}
