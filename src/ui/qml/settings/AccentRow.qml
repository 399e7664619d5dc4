pragma ComponentBehavior: Bound
import QtQuick
import Zelvonet

// The accent row: a heading, then the five accent swatches evenly spread. An accent is a
// UiSettings.Accent; ZelvoTokens.accentOrder lists the accents' names in the order of its values.
Item {
    id: root

    required property int current

    signal picked(int accent)

    width: parent ? parent.width : 0
    implicitHeight: column.height + 26

    Column {
        id: column
        x: 16
        y: 12
        width: parent.width - 32
        spacing: 12

        Row {
            spacing: 12
            ZelvoIcon { name: "palette"; size: 20; color: ZelvoTokens.accentLight }
            ZelvoText {
                text: Tr.t("accentColor")
                font.weight: 600
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Item {
            width: parent.width
            height: 42
            Repeater {
                model: ZelvoTokens.accentOrder
                Swatch {
                    required property int index
                    required property string modelData
                    objectName: "swatch:" + modelData
                    accent: modelData
                    selected: root.current === index
                    label: Tr.t("accent" + modelData.charAt(0).toUpperCase() + modelData.slice(1))
                    x: (parent.width - width) * index / 4
                    anchors.verticalCenter: parent.verticalCenter
                    onPicked: root.picked(index)
                }
            }
        }
    }
}
