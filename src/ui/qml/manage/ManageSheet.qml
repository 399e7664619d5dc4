import QtQuick
import QtQuick.Controls.Basic
import Zelvonet

// The sheet for adding configs and subscriptions: the clipboard shortcut when the clipboard holds
// a config or a subscription link, three segments (paste, manual, subscription) and the message
// of the last failure. The logic is App.manage; this draws it. `scanRequested` and
// `fileRequested` ask the screen for a code or a file; their results come back through
// App.manage.
ZelvoSheet {
    id: root

    readonly property ManageView manage: App.manage
    property alias configText: configField.text
    property alias subscriptionName: subName.text
    property alias subscriptionLink: subLink.text
    // The manual form, set by the screen (it lives in its own file).
    property Component manualForm: null

    signal scanRequested()
    signal fileRequested()
    signal nameRequested(string suggested)

    maxHeightRatio: 1
    cardPadding: 16
    // The scroller's own room for focus rings makes up the rest of the card's padding.
    cardTopPadding: 12 - ZelvoTokens.focusRoom
    cardBottomPadding: 16 - ZelvoTokens.focusRoom
    defaultAction: manage.segment === 0 ? addConfigButton : (manage.segment === 2 ? addSubButton : null)
    scrolling: wheel

    onAboutToShow: {
        configField.text = ""
        subName.text = ""
        subLink.text = ""
        manage.open()
    }
    onClosed: manage.closed()

    Connections {
        target: root.manage
        function onCloseRequested() { root.close() }
        function onSubscriptionLinkFilled(link) { subLink.text = link }
        function onNameRequested(suggested) { root.nameRequested(suggested) }
    }

    Flickable {
        id: scroller
        x: -ZelvoTokens.focusRoom
        width: parent.width + 2 * ZelvoTokens.focusRoom
        height: Math.min(content.implicitHeight, root.parent ? root.parent.height - 60 : content.implicitHeight)
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        ScrollBar.vertical: ZelvoScrollBar {}
        WheelScroll { id: wheel; flickable: scroller }

        Column {
            id: content
            x: ZelvoTokens.focusRoom
            width: scroller.width - 2 * ZelvoTokens.focusRoom
            topPadding: ZelvoTokens.focusRoom
            bottomPadding: ZelvoTokens.focusRoom
            spacing: 14

            Rectangle {
                objectName: "grabHandle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.24)
            }

            // The clipboard shortcut.
            Item {
                id: shortcut
                objectName: "clipShortcut"
                visible: root.manage.clipKind !== "none"
                width: parent.width
                height: visible ? shortcutColumn.implicitHeight + 24 : 0
                Accessible.role: Accessible.Button
                Accessible.name: shortcutTitle.text
                Accessible.onPressAction: root.manage.addPasted(subName.text)
                activeFocusOnTab: visible
                Keys.onSpacePressed: root.manage.addPasted(subName.text)
                Keys.onReturnPressed: root.manage.addPasted(subName.text)
                Keys.onEnterPressed: root.manage.addPasted(subName.text)
                scale: shortcutTap.pressed ? 0.97 : 1
                Behavior on scale { NumberAnimation { duration: ZelvoTokens.durationPress } }

                Rectangle {
                    anchors.fill: parent
                    radius: ZelvoTokens.radiusCard
                    color: ZelvoTokens.accentStrong
                }
                Rectangle {
                    anchors.fill: parent
                    radius: ZelvoTokens.radiusCard
                    color: Qt.rgba(1, 1, 1, 0.08)
                    visible: shortcutHover.hovered
                }
                FocusRing { radius: ZelvoTokens.radiusCard + 2 }
                Row {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    ZelvoIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "content_paste"
                        color: "white"
                    }
                    Column {
                        id: shortcutColumn
                        width: shortcut.width - 28 - 36
                        spacing: 2
                        ZelvoText {
                            id: shortcutTitle
                            width: parent.width
                            text: root.manage.clipKind === "sub" ? Tr.t("addPastedSub") : Tr.t("addPastedConfig")
                            font.pixelSize: 13
                            font.weight: 700
                            color: "white"
                            horizontalAlignment: Text.AlignLeft
                        }
                        ZelvoText {
                            objectName: "clipPreview"
                            width: parent.width
                            text: root.manage.clipPreview
                            font.pixelSize: 10
                            color: Qt.rgba(1, 1, 1, 0.75)
                            horizontalAlignment: Text.AlignLeft
                            LayoutMirroring.enabled: false
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
                TapHandler {
                    id: shortcutTap
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: root.manage.addPasted(subName.text)
                }
                HoverHandler { id: shortcutHover; cursorShape: Qt.PointingHandCursor }
            }

            SegmentedControl {
                objectName: "segments"
                width: parent.width
                labels: [Tr.t("paste"), Tr.t("manualEntry"), Tr.t("segSubscription")]
                current: root.manage.segment
                onSelected: (index) => root.manage.selectSegment(index)
            }

            // Paste.
            Column {
                objectName: "pasteSegment"
                visible: root.manage.segment === 0
                width: parent.width
                spacing: 10
                LtrField {
                    id: configField
                    objectName: "configField"
                    width: parent.width
                    multiline: true
                    maxLines: 4
                    hint: Tr.t("configHint")
                    Accessible.name: Tr.t("configHint")
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    LayoutMirroring.enabled: Tr.rtl
                    GlassButton {
                        id: addConfigButton
                        objectName: "addConfig"
                        compact: true
                        primary: true
                        fontSize: 14
                        text: Tr.t("addConfig")
                        onClicked: root.manage.addConfigText(configField.text)
                    }
                    GlassButton {
                        objectName: "scanQr"
                        compact: true
                        fontSize: 14
                        icon: "qr_code_scanner"
                        text: Tr.t("scanQr")
                        onClicked: root.scanRequested()
                    }
                    GlassButton {
                        objectName: "selectFile"
                        compact: true
                        fontSize: 14
                        icon: "folder_open"
                        text: Tr.t("selectFile")
                        onClicked: root.fileRequested()
                    }
                }
            }

            // Manual entry: the config form with its own buttons.
            Loader {
                objectName: "manualSegment"
                width: parent.width
                active: root.manage.segment === 1 && root.opened
                visible: active
                sourceComponent: root.manualForm
            }

            // Subscription.
            Column {
                objectName: "subscriptionSegment"
                visible: root.manage.segment === 2
                width: parent.width
                spacing: 10
                LtrField {
                    id: subName
                    objectName: "subscriptionName"
                    width: parent.width
                    hint: Tr.t("nameOptional")
                    Accessible.name: Tr.t("name")
                    onSubmitted: root.manage.addSubscription(subName.text, subLink.text)
                }
                LtrField {
                    id: subLink
                    objectName: "subscriptionLink"
                    width: parent.width
                    font.pixelSize: 13
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    hint: "https://example.com/sub"
                    Accessible.name: Tr.t("subscriptionLink")
                    onSubmitted: root.manage.addSubscription(subName.text, subLink.text)
                }
                GlassButton {
                    id: addSubButton
                    objectName: "addSubscription"
                    compact: true
                    primary: true
                    fontSize: 14
                    loading: root.manage.busy
                    text: Tr.t("addSubscription")
                    onClicked: root.manage.addSubscription(subName.text, subLink.text)
                }
            }

            ZelvoText {
                objectName: "manageMessage"
                visible: text.length > 0
                width: parent.width
                text: root.manage.message
                font.pixelSize: 12
                color: ZelvoTokens.textSecondary
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
