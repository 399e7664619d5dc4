import QtQuick
import QtQuick.Controls.Basic
import Zelvonet

// The privacy policy in a sheet of up to 85 % of the window: a header with the title and a
// close button, then the policy text (Persian in Persian, English otherwise) scrolling.
ZelvoSheet {
    id: root

    cardPadding: 16
    cardTopPadding: 16
    cardBottomPadding: 8
    height: parent ? parent.height * maxHeightRatio : 600
    scrolling: wheel

    Item {
        anchors.fill: parent

        Row {
            id: header
            width: parent.width
            spacing: 12
            height: 40
            ZelvoIcon { name: "privacy_tip"; size: 22; color: ZelvoTokens.accentLight; anchors.verticalCenter: parent.verticalCenter }
            ZelvoText {
                width: header.width - 22 - 40 - 24
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.t("privacyPolicy")
                font.pixelSize: 18
                font.weight: 700
                horizontalAlignment: Text.AlignLeft
            }
            Item {
                objectName: "privacyClose"
                width: 40
                height: 40
                Accessible.role: Accessible.Button
                Accessible.name: Tr.t("close")
                Accessible.onPressAction: root.close()
                activeFocusOnTab: true
                Keys.onSpacePressed: root.close()
                Keys.onReturnPressed: root.close()
                Keys.onEnterPressed: root.close()
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: Qt.rgba(1, 1, 1, closeTap.pressed ? 0.08 : 0.05)
                    visible: closeTap.pressed || closeHover.hovered
                }
                FocusRing { radius: width / 2 }
                ZelvoIcon { anchors.centerIn: parent; name: "close"; color: ZelvoTokens.textSecondary }
                TapHandler { id: closeTap; gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: root.close() }
                HoverHandler { id: closeHover; cursorShape: Qt.PointingHandCursor }
            }
        }

        Flickable {
            id: policyScroll
            objectName: "policyScroller"
            anchors.top: header.bottom
            anchors.topMargin: 8
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            contentHeight: policy.height + 8
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ZelvoScrollBar {}
            WheelScroll { id: wheel; flickable: policyScroll }

            ZelvoText {
                id: policy
                objectName: "policyText"
                // Clear of the scroll bar, on the right or, mirrored, on the left.
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.rightMargin: ZelvoTokens.scrollBarWidth + 6
                text: App.privacyPolicy(Tr.locale)
                font.pixelSize: 14
                lineHeightFactor: 1.55
                color: ZelvoTokens.textSecondary
                horizontalAlignment: Text.AlignLeft
            }
        }
    }
}
