pragma ComponentBehavior: Bound
import QtQuick
import Zelvonet

// The accent row: a heading, then the five accent swatches evenly spread, in their order from
// the start edge (mirrored in right-to-left languages). An accent is a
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

        // Laid out from the start edge, the right one in right-to-left languages, like the
        // swatches below.
        Row {
            width: parent.width
            spacing: 12
            ZelvoIcon { name: "palette"; size: 20; color: ZelvoTokens.accentLight }
            ZelvoText {
                width: Math.min(implicitWidth, parent.width - 32)
                text: Tr.t("accentColor")
                font.weight: 600
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Row {
            width: parent.width
            height: 42
            spacing: (width - ZelvoTokens.accentOrder.length * 36) / (ZelvoTokens.accentOrder.length - 1)
            Repeater {
                model: ZelvoTokens.accentOrder
                Swatch {
                    required property int index
                    required property string modelData
                    objectName: "swatch:" + modelData
                    accent: modelData
                    selected: root.current === index
                    label: Tr.t("accent" + modelData.charAt(0).toUpperCase() + modelData.slice(1))
                    anchors.verticalCenter: parent.verticalCenter
                    onPicked: root.picked(index)
                }
            }
        }
    }
}
