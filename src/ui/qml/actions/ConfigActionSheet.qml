import QtQuick
import Zelvonet

// The long-press sheet of a config row: only the entries its kind allows (App.connect decides
// them), each closing the sheet before it runs.
ZelvoSheet {
    id: root

    // The row as App.connect described it: uri, remark, groupId, free, imported, info, entries.
    property var row: ({})

    cardPadding: 0
    cardTopPadding: 12
    cardBottomPadding: 10

    function choose(id) {
        const row = root.row
        root.close()
        App.connect.runAction(id, row)
    }

    Column {
        width: parent.width

        Rectangle {
            objectName: "grabHandle"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.24)
        }
        Item { width: 1; height: 8 }
        Repeater {
            model: root.row.entries || []
            Loader {
                id: line
                required property var modelData
                width: parent.width
                sourceComponent: modelData.id === "hint" ? hintLine : entryLine
                // Made by the loader, which in Qt 6.4 cannot make bound components (pragma
                // ComponentBehavior: Bound): the lines reach `line` and `root` through their
                // context, which qmllint cannot follow.
                // qmllint disable unqualified
                Component {
                    id: hintLine
                    ZelvoText {
                        objectName: "entry:hint"
                        width: parent ? parent.width : 0
                        leftPadding: 20
                        rightPadding: 20
                        topPadding: 8
                        bottomPadding: 8
                        text: line.modelData.label
                        font.pixelSize: 12
                        color: ZelvoTokens.textSecondary
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
                Component {
                    id: entryLine
                    ActionEntry {
                        objectName: "entry:" + line.modelData.id
                        width: parent ? parent.width : 0
                        icon: line.modelData.icon
                        title: line.modelData.label
                        danger: line.modelData.danger
                        onTapped: root.choose(line.modelData.id)
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
