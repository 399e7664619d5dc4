import QtQuick
import Zelvonet

// The traffic counters while connected: download and upload totals with their speeds, side by
// side, figures left to right.
GlassCard {
    id: root

    property string downloadTotal: ""
    property string downloadSpeed: ""
    property string uploadTotal: ""
    property string uploadSpeed: ""

    implicitHeight: 62

    component Meter: Row {
        id: meter
        property string icon: ""
        property color iconColor: "white"
        property string label: ""
        property string total: ""
        property string speed: ""
        spacing: 8
        ZelvoIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: meter.icon
            size: 18
            color: meter.iconColor
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            ZelvoText {
                // As wide as the figures, so the label starts where they do beside the icon
                // (on the right in right-to-left layouts).
                width: Math.max(implicitWidth, figures.implicitWidth)
                horizontalAlignment: Text.AlignLeft
                text: meter.label
                font.pixelSize: 11
                color: ZelvoTokens.textSecondary
                wrapMode: Text.NoWrap
            }
            Row {
                id: figures
                spacing: 6
                LayoutMirroring.enabled: false
                ZelvoText {
                    text: meter.total
                    font.pixelSize: 15
                    font.weight: 800
                    wrapMode: Text.NoWrap
                    textFormat: Text.PlainText
                }
                ZelvoText {
                    anchors.baseline: parent.children[0].baseline
                    text: meter.speed
                    font.pixelSize: 11
                    color: ZelvoTokens.textFaint
                    wrapMode: Text.NoWrap
                    textFormat: Text.PlainText
                }
            }
        }
    }

    Meter {
        objectName: "downloadMeter"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 14
        width: parent.width / 2 - 20
        icon: "arrow_downward"
        iconColor: "#2BE0A8"
        label: Tr.t("download")
        total: root.downloadTotal
        speed: root.downloadSpeed
    }
    Rectangle {
        anchors.centerIn: parent
        width: 1
        height: 30
        color: ZelvoTokens.hairline // white at 8 % on dark surfaces, dark on light ones
    }
    Meter {
        objectName: "uploadMeter"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.horizontalCenter
        anchors.leftMargin: 14
        width: parent.width / 2 - 20
        icon: "arrow_upward"
        iconColor: ZelvoTokens.accentLight
        label: Tr.t("upload")
        total: root.uploadTotal
        speed: root.uploadSpeed
    }
}
