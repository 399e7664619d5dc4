import QtQuick
import Zelvonet

// The content of one config row: radio mark, protocol badge, name with the masked host under
// it, and the trailing status (information badge, spinner, retry icon or latency badge). It
// draws only; the row around it decides what a tap does (see `trailingHit`).
Item {
    id: root

    property string remark: ""
    property string host: ""
    property string typeLabel: ""
    property string typeColor: ""
    property int ping: -1
    property int estimate: -1
    property string pingColor: ""
    property bool pinging: false
    property bool info: false
    property bool selected: false
    property bool free: false

    // Whether a point of this item falls on the trailing status, which is its own tap target.
    function trailingHit(x, y) {
        const p = mapToItem(trailing, x, y)
        return p.x >= -8 && p.x <= trailing.width + 8 && p.y >= -10 && p.y <= trailing.height + 10
    }
    function tokenColor(name) {
        if (name === "accentLight")
            return ZelvoTokens.accentLight
        if (name === "textFaint" || name === "")
            return ZelvoTokens.textFaint
        if (name === "pingGood" || name === "pingMed" || name === "pingBad")
            return ZelvoTokens[name]
        return name
    }

    implicitHeight: 54

    Rectangle {
        anchors.fill: parent
        visible: root.selected
        color: ZelvoTokens.withAlpha(ZelvoTokens.accentStrong, 0.14)
    }

    Row {
        id: lead
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        ZelvoIcon {
            objectName: "radioMark"
            anchors.verticalCenter: parent.verticalCenter
            name: "radio_button_unchecked"
            size: 18
            color: root.selected ? ZelvoTokens.accentLight : ZelvoTokens.textFaint
            // The filled centre of the selected mark (the icon set draws it as a separate circle).
            Rectangle {
                visible: root.selected
                anchors.centerIn: parent
                width: 18 * 10 / 24
                height: width
                radius: width / 2
                color: ZelvoTokens.accentLight
            }
        }
        // A slot as wide as the widest label ("TROJAN"), so that the names line up whatever
        // the protocol.
        Item {
            anchors.verticalCenter: parent.verticalCenter
            visible: !root.free
            width: Math.max(50, typeBadge.implicitWidth)
            height: typeBadge.implicitHeight
            ConfigTypeBadge {
                id: typeBadge
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                label: root.typeLabel
                color: root.tokenColor(root.typeColor)
            }
        }
    }

    Column {
        anchors.left: lead.right
        anchors.leftMargin: 10
        anchors.right: trailing.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1

        Text {
            font.family: ZelvoTokens.fontFamily
            width: parent.width
            text: root.remark
            color: ZelvoTokens.textPrimary
            font.pointSize: 13.5 * 0.75 // 13.5 px at the logical 96 dpi
            font.weight: 600
            elide: Text.ElideRight
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
        }
        Text {
            font.family: ZelvoTokens.fontFamily
            objectName: "hostLine"
            width: parent.width
            visible: !root.free && root.host.length > 0
            text: root.host
            font.pointSize: 10.5 * 0.75 // 10.5 px at the logical 96 dpi
            color: ZelvoTokens.textFaint
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            // Starts where the name starts; mirrored layouts put both on the right.
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
        }
    }

    Item {
        id: trailing
        objectName: "trailingStatus"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(24, content.width)
        height: 24
        readonly property var content: root.info ? infoBadge : (root.pinging ? spinner : (root.ping < 0 ? retry : badge))

        InfoBadge {
            id: infoBadge
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: root.info
        }
        ProgressRing {
            id: spinner
            anchors.right: parent.right
            anchors.rightMargin: 5
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            strokeWidth: 2
            color: ZelvoTokens.accentLight
            visible: !root.info && root.pinging
        }
        ZelvoIcon {
            id: retry
            objectName: "retryIcon"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: !root.info && !root.pinging && root.ping < 0
            name: "refresh"
            size: 20
            color: "#D9EF4444" // 0xFFEF4444 at 85 %
        }
        PingBadge {
            id: badge
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: !root.info && !root.pinging && root.ping >= 0
            realMs: Math.max(0, root.ping)
            estimatedMs: root.estimate
            shownColor: root.tokenColor(root.pingColor)
        }
    }
}
