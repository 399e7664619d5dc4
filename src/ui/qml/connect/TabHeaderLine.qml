import QtQuick
import Zelvonet

// The line above the subscriptions and imported lists, left to right in every language: the add
// button, the count, "Cancel" while a refresh runs, and the button that refreshes and pings all.
Item {
    id: root

    property string addLabel: ""
    property int count: 0
    property bool refreshing: false

    signal add()
    signal cancel()
    signal refresh()

    implicitHeight: 40
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    GlassButton {
        objectName: "addButton"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        compact: true
        horizontalPadding: 12
        verticalPadding: 7
        text: "+  " + root.addLabel
        fontWeight: 600
        fontSize: 12
        onClicked: root.add()
    }

    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        ZelvoText {
            anchors.verticalCenter: parent.verticalCenter
            text: Tr.fa(String(root.count))
            font.pixelSize: 12
            color: ZelvoTokens.textFaint
            wrapMode: Text.NoWrap
        }
        ZelvoText {
            objectName: "cancelRefresh"
            visible: root.refreshing
            anchors.verticalCenter: parent.verticalCenter
            text: Tr.t("cancel")
            font.pixelSize: 12
            font.weight: 700
            color: ZelvoTokens.textOn(ZelvoTokens.error, ZelvoTokens.backgroundTop, false)
            wrapMode: Text.NoWrap
            Accessible.role: Accessible.Button
            Accessible.name: text
            TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: root.cancel() }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
        GroupPingButton {
            objectName: "refreshAllButton"
            anchors.verticalCenter: parent.verticalCenter
            busy: root.refreshing
            onClicked: root.refresh()
        }
    }
}
