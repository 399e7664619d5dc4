import QtQuick
import QtQuick.Controls.Basic
import Zelvonet

// The advanced config editor: a tall sheet with three tabs over one config — "URI" (the raw
// link and its name), "Manual" (the form) and "JSON" (the parsed config, read-only) — kept in
// step by ConfigEditor. It starts on "Manual" each time it opens. Save emits saved(link, name)
// and closes the sheet; Cancel, the close icon, Escape and a tap outside only close it.
//
//   AdvancedConfigEditor { id: editor; title: Tr.t("editConfig"); onSaved: (link, name) => ... }
//   editor.uri = entry.uri; editor.remark = entry.remark; editor.open()
ZelvoSheet {
    id: root

    property string title: ""
    property string uri: ""
    property string remark: ""
    readonly property ConfigEditor editor: editorState

    signal saved(string link, string name)

    maxHeightRatio: 0.92
    height: parent ? parent.height * maxHeightRatio : 690
    cardTopPadding: 0
    cardBottomPadding: 12
    defaultAction: saveButton
    scrolling: editorState.tab === 0 ? uriPageWheel : (editorState.tab === 1 ? manualPageWheel : jsonPageWheel)
    onAboutToShow: editorState.start(root.uri, root.remark)

    Binding { target: root.contentItem; property: "radius"; value: 22 }

    ConfigEditor {
        id: editorState
        onSaved: (link, name) => {
            root.saved(link, name)
            root.close()
        }
    }

    // A failed save on the Manual tab brings the field in error into view.
    Connections {
        target: editorState.form
        function onErrorChanged() {
            const item = form.invalidItem()
            if (!item || editorState.tab !== 1)
                return
            const y = item.mapToItem(form, 0, 0).y
            if (y < manualPage.contentY || y + item.height > manualPage.contentY + manualPage.height)
                manualPage.contentY = Math.max(0, Math.min(y - 12, manualPage.contentHeight - manualPage.height))
        }
    }

    function copy(text) {
        editorState.copyToClipboard(text)
        ZelvoToast.show(Tr.t("copied"))
    }

    Item {
        anchors.fill: parent

        Column {
            id: header
            width: parent.width

            Item { width: 1; height: 10 }
            Rectangle {
                objectName: "grabHandle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 42
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.24)
            }
            Item { width: 1; height: 10 }
            Item {
                width: parent.width
                height: 40
                Text {
                    objectName: "editorTitle"
                    anchors.left: parent.left
                    anchors.leftMargin: 18
                    anchors.right: closeButton.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.title
                    textFormat: Text.PlainText
                    color: ZelvoTokens.textPrimary
                    font.family: ZelvoTokens.fontFamily
                    font.pixelSize: 17
                    font.weight: 800
                    elide: Text.ElideRight
                }
                Item {
                    id: closeButton
                    objectName: "editorClose"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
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
            EditorTabBar {
                objectName: "editorTabs"
                x: 12
                width: parent.width - 24
                labels: ["URI", "Manual", "JSON"]
                current: editorState.tab
                onSelected: (index) => editorState.tab = index
            }
        }

        // The pages: only the current one is shown.
        Item {
            id: pages
            // The pages keep room for focus rings above and below their content themselves.
            anchors.top: header.bottom
            anchors.topMargin: 8 - ZelvoTokens.focusRoom
            anchors.bottom: footer.top
            anchors.bottomMargin: 6 - ZelvoTokens.focusRoom
            width: parent.width

            Flickable {
                id: uriPage
                objectName: "uriPage"
                anchors.fill: parent
                visible: editorState.tab === 0
                clip: true
                contentHeight: uriColumn.height + 8 + 2 * ZelvoTokens.focusRoom
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ZelvoScrollBar {}
                WheelScroll { id: uriPageWheel; flickable: uriPage }

                Column {
                    id: uriColumn
                    x: 16
                    y: ZelvoTokens.focusRoom
                    width: uriPage.width - 32
                    spacing: 10

                    Item {
                        width: parent.width
                        height: Math.max(linkLabel.height, uriChips.height)
                        Text {
                            id: linkLabel
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: Tr.t("configLink")
                            textFormat: Text.PlainText
                            color: ZelvoTokens.textSecondary
                            font.family: ZelvoTokens.fontFamily
                            font.pixelSize: 12
                        }
                        Row {
                            id: uriChips
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            ChoiceChip {
                                objectName: "copyUri"
                                text: Tr.t("copy")
                                onClicked: root.copy(editorState.uri)
                            }
                            ChoiceChip {
                                objectName: "reparse"
                                text: "Re-parse"
                                onClicked: editorState.reparse()
                            }
                        }
                    }

                    // The link, up to ten lines, then it scrolls.
                    Flickable {
                        id: uriScroll
                        width: parent.width
                        // Left to right in every language, its scroll bar on the right.
                        LayoutMirroring.enabled: false
                        LayoutMirroring.childrenInherit: true
                        height: Math.min(uriField.implicitHeight, 10 * uriField._line + uriField.topPadding + uriField.bottomPadding)
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        interactive: contentHeight > height
                        ScrollBar.vertical: ZelvoScrollBar { policy: uriScroll.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
                        // A link that does not fit takes the wheel; one that fits leaves it to the page.
                        WheelScroll { flickable: uriScroll; lineStep: uriField._line }

                        TextArea.flickable: ZelvoTextField {
                            id: uriField
                            objectName: "uriField"
                            font.family: "monospace"
                            font.pixelSize: 12
                            minLines: 4
                            maxLines: 10000
                            padding: 12
                            enterSubmits: false
                            horizontalAlignment: TextEdit.AlignLeft
                            LayoutMirroring.enabled: false
                            hint: "vless:// / vmess:// / trojan:// / ss:// / hysteria2:// / wireguard:// / JSON / [Interface]…"
                            Accessible.name: Tr.t("configLink")
                            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhUrlCharactersOnly
                            text: editorState.uri
                            onTextChanged: if (text !== editorState.uri) editorState.editUri(text)
                            Connections {
                                target: editorState
                                function onUriChanged() {
                                    if (uriField.text !== editorState.uri)
                                        uriField.text = editorState.uri
                                }
                            }
                        }
                    }

                    FormField {
                        objectName: "uriNameField"
                        width: parent.width
                        label: Tr.t("name")
                        value: editorState.name
                        onEdited: (text) => editorState.editName(text)
                        onSubmitted: saveButton.clicked()
                    }
                }
            }

            Flickable {
                id: manualPage
                objectName: "manualPage"
                anchors.fill: parent
                visible: editorState.tab === 1
                clip: true
                contentHeight: form.height + 8 + 2 * ZelvoTokens.focusRoom
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ZelvoScrollBar {}
                WheelScroll { id: manualPageWheel; flickable: manualPage }

                AdvancedConfigForm {
                    id: form
                    objectName: "editorForm"
                    x: 16
                    y: ZelvoTokens.focusRoom
                    width: manualPage.width - 32
                    form: editorState.form
                    showButtons: false
                    onSubmitted: saveButton.clicked()
                }
            }

            Flickable {
                id: jsonPage
                objectName: "jsonPage"
                anchors.fill: parent
                visible: editorState.tab === 2
                clip: true
                contentHeight: jsonColumn.height + 8 + 2 * ZelvoTokens.focusRoom
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ZelvoScrollBar {}
                WheelScroll { id: jsonPageWheel; flickable: jsonPage }

                Column {
                    id: jsonColumn
                    x: 16
                    y: ZelvoTokens.focusRoom
                    width: jsonPage.width - 32
                    spacing: 10

                    Item {
                        width: parent.width
                        height: Math.max(jsonLabel.height, copyJson.height)
                        Text {
                            id: jsonLabel
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Parsed config (read-only)"
                            textFormat: Text.PlainText
                            color: ZelvoTokens.textSecondary
                            font.family: ZelvoTokens.fontFamily
                            font.pixelSize: 12
                        }
                        ChoiceChip {
                            id: copyJson
                            objectName: "copyJson"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: Tr.t("copy")
                            onClicked: root.copy(editorState.jsonText)
                        }
                    }

                    Rectangle {
                        width: parent.width
                        height: jsonView.height + 24
                        radius: 12
                        color: ZelvoTokens.withAlpha(ZelvoTokens.surfaceLow, 0.6)
                        border.width: ZelvoTokens.hairlineWidth
                        border.color: ZelvoTokens.hairline
                        LayoutMirroring.enabled: false
                        LayoutMirroring.childrenInherit: true

                        TextEdit {
                            id: jsonView
                            objectName: "jsonView"
                            x: 12
                            y: 12
                            width: parent.width - 24
                            readOnly: true
                            selectByMouse: true
                            activeFocusOnTab: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                            text: editorState.jsonText
                            color: ZelvoTokens.textPrimary
                            selectionColor: ZelvoTokens.selection
                            selectedTextColor: ZelvoTokens.textPrimary
                            font.family: "monospace"
                            font.pixelSize: 13
                            Accessible.role: Accessible.StaticText
                            Accessible.name: "Parsed config (read-only)"
                            onTextChanged: editorState.setLineHeight(textDocument, 18)
                            Component.onCompleted: editorState.setLineHeight(textDocument, 18)
                            HoverHandler { cursorShape: Qt.IBeamCursor }
                        }
                    }
                }
            }
        }

        Column {
            id: footer
            anchors.bottom: parent.bottom
            x: 16
            width: parent.width - 32
            spacing: 10

            Rectangle { width: parent.width; height: 1; color: ZelvoTokens.divider }
            Text {
                objectName: "editorNotice"
                width: parent.width
                visible: editorState.notice.length > 0
                text: editorState.notice
                textFormat: Text.PlainText
                color: "#F6C453"
                horizontalAlignment: Text.AlignLeft // the start: the right in a mirrored layout
                font.family: ZelvoTokens.fontFamily
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            Row {
                id: buttons
                width: parent.width
                spacing: 10
                GlassButton {
                    objectName: "editorCancel"
                    width: (buttons.width - buttons.spacing) / 2
                    text: Tr.t("cancel")
                    onClicked: root.close()
                }
                GlassButton {
                    id: saveButton
                    objectName: "editorSave"
                    width: (buttons.width - buttons.spacing) / 2
                    primary: true
                    text: Tr.t("save")
                    onClicked: editorState.save()
                }
            }
        }
    }
}
