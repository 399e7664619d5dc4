pragma ComponentBehavior: Bound
import QtQuick
import Zelvonet

// The field-by-field config form: protocol chips, name, address and port, the credential, the
// Shadowsocks method, the security and transport sections the protocol uses, the folded
// advanced options, the error, and (with showButtons) Cancel and Save. Its state is `form`: its
// own, or the one an editor hands in. Enter in a field saves: through the form's own Save, or,
// without buttons, by `submitted` for the owner to act on.
Column {
    id: root

    property ConfigForm form: ownForm
    property bool showButtons: true

    signal saved(string link, string name)
    signal cancelled()
    signal submitted()

    function flush() { return form.flush() }
    // The field the error is about, or null.
    function invalidItem() {
        const fields = { address: addressField, port: portField, credential: credentialField }
        return fields[form.errorField] || null
    }
    function submit() {
        if (showButtons)
            form.save()
        else
            submitted()
    }

    spacing: 10

    ConfigForm { id: ownForm }
    Connections {
        target: root.form
        function onSaved(link, name) { root.saved(link, name) }
        function onCancelled() { root.cancelled() }
    }

    // Protocol chips, scrolling sideways when they do not fit. The scroller reaches past the
    // row's place by the room a focus ring needs, so the chips' rings show whole.
    Item {
        width: root.width
        height: protocolRow.height
        Flickable {
            id: protocolChips
            objectName: "protocolChips"
            x: -ZelvoTokens.focusRoom
            y: -ZelvoTokens.focusRoom
            width: root.width + 2 * ZelvoTokens.focusRoom
            height: protocolRow.height + 2 * ZelvoTokens.focusRoom
            contentWidth: protocolRow.width + 2 * ZelvoTokens.focusRoom
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentWidth > width
            clip: true
            // A sideways wheel or touchpad swipe moves the chips; up or down scrolls the form.
            WheelScroll { flickable: protocolChips; orientation: Qt.Horizontal }
            // The row shows the chosen protocol's chip whole: from the row's start (its right
            // end in a mirrored layout) when the chip is seen from there, else scrolled just far
            // enough.
            function showSelected() {
                const maxX = Math.max(0, contentWidth - width)
                let x = LayoutMirroring.enabled ? maxX : 0
                for (let i = 0; i < protocolChipRepeater.count; ++i) {
                    // By the form's value: the chips' own marks may not have followed it yet.
                    const chip = protocolChipRepeater.itemAt(i) as ChoiceChip
                    if (!chip || chip.objectName !== "protocol_" + root.form.protocol)
                        continue
                    const margin = protocolRow.spacing * 2
                    const left = protocolRow.x + chip.x
                    if (left < x)
                        x = left - margin
                    else if (left + chip.width > x + width)
                        x = left + chip.width - width + margin
                }
                contentX = Math.max(0, Math.min(maxX, x))
            }
            Component.onCompleted: showSelected()
            onWidthChanged: showSelected()
            onContentWidthChanged: showSelected()
            readonly property string shownProtocol: root.form.protocol
            onShownProtocolChanged: showSelected()

            Row {
                id: protocolRow
                x: ZelvoTokens.focusRoom
                y: ZelvoTokens.focusRoom
                spacing: 6
                Repeater {
                    id: protocolChipRepeater
                    model: [["vless", "VLESS"], ["vmess", "VMess"], ["trojan", "Trojan"],
                            ["shadowsocks", "Shadowsocks"], ["hysteria2", "Hysteria2"]]
                    ChoiceChip {
                        required property var modelData
                        objectName: "protocol_" + modelData[0]
                        text: modelData[1]
                        selected: root.form.protocol === modelData[0]
                        onClicked: root.form.protocol = modelData[0]
                    }
                }
            }
        }
    }

    FormField {
        objectName: "nameField"
        width: root.width
        label: Tr.t("name")
        value: root.form.name
        onEdited: (text) => root.form.name = text
        onSubmitted: root.submit()
    }

    Row {
        width: root.width
        spacing: 8
        FormField {
            id: addressField
            objectName: "addressField"
            invalid: root.form.errorField === "address"
            width: (root.width - 8) * 0.7
            label: "Address"
            value: root.form.address
            onEdited: (text) => root.form.address = text
            onSubmitted: root.submit()
        }
        FormField {
            id: portField
            objectName: "portField"
            invalid: root.form.errorField === "port"
            width: (root.width - 8) * 0.3
            label: "Port"
            value: root.form.port
            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
            onEdited: (text) => root.form.port = text
            onSubmitted: root.submit()
        }
    }

    FormField {
        id: credentialField
        objectName: "credentialField"
        invalid: root.form.errorField === "credential"
        width: root.width
        label: root.form.credentialIsUuid ? "UUID" : Tr.t("password")
        value: root.form.credential
        onEdited: (text) => root.form.credential = text
        onSubmitted: root.submit()
    }

    FormField {
        objectName: "methodField"
        width: root.width
        visible: root.form.showMethod
        label: "Method (e.g. aes-128-gcm)"
        value: root.form.method
        onEdited: (text) => root.form.method = text
        onSubmitted: root.submit()
    }

    Column {
        objectName: "securitySection"
        width: root.width
        spacing: 8
        visible: root.form.showSecurity

        SectionLabel { text: "Security" }
        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                model: [["none", "None"], ["tls", "TLS"], ["reality", "Reality"]]
                ChoiceChip {
                    required property var modelData
                    objectName: "security_" + modelData[0]
                    text: modelData[1]
                    selected: root.form.security === modelData[0]
                    onClicked: root.form.security = modelData[0]
                }
            }
        }
        FormField {
            objectName: "sniField"
            width: parent.width
            visible: root.form.showSni
            label: "SNI"
            value: root.form.sni
            onEdited: (text) => root.form.sni = text
            onSubmitted: root.submit()
        }
        FormField {
            objectName: "publicKeyField"
            width: parent.width
            visible: root.form.showReality
            label: "Public key (pbk)"
            value: root.form.publicKey
            onEdited: (text) => root.form.publicKey = text
            onSubmitted: root.submit()
        }
        FormField {
            objectName: "shortIdField"
            width: parent.width
            visible: root.form.showReality
            label: "Short ID (sid)"
            value: root.form.shortId
            onEdited: (text) => root.form.shortId = text
            onSubmitted: root.submit()
        }
    }

    Column {
        objectName: "transportSection"
        width: root.width
        spacing: 8
        visible: root.form.showTransport

        SectionLabel { text: "Transport" }
        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                model: [["tcp", "TCP"], ["ws", "WebSocket"], ["grpc", "gRPC"],
                        ["httpupgrade", "HTTPUpgrade"], ["xhttp", "XHTTP"]]
                ChoiceChip {
                    required property var modelData
                    objectName: "transport_" + modelData[0]
                    text: modelData[1]
                    selected: root.form.transport === modelData[0]
                    onClicked: root.form.transport = modelData[0]
                }
            }
        }
        FormField {
            objectName: "pathField"
            width: parent.width
            visible: root.form.showPathHost
            label: "Path (e.g. /ws)"
            value: root.form.path
            onEdited: (text) => root.form.path = text
            onSubmitted: root.submit()
        }
        FormField {
            objectName: "hostField"
            width: parent.width
            visible: root.form.showPathHost
            label: "Host header (optional)"
            value: root.form.host
            onEdited: (text) => root.form.host = text
            onSubmitted: root.submit()
        }
        FormField {
            objectName: "serviceNameField"
            width: parent.width
            visible: root.form.showServiceName
            label: "Service name"
            value: root.form.serviceName
            onEdited: (text) => root.form.serviceName = text
            onSubmitted: root.submit()
        }
    }

    // The "Advanced" toggle line, at the start.
    Item {
        width: root.width
        height: 32
        Item {
            id: advancedToggle
            objectName: "advancedToggle"
            anchors.left: parent.left
            width: toggleRow.width + 8
            height: 32
            Accessible.role: Accessible.Button
            Accessible.name: "Advanced"
            Accessible.checkable: true
            Accessible.checked: root.form.advanced
            Accessible.onPressAction: root.form.advanced = !root.form.advanced
            activeFocusOnTab: true
            Keys.onSpacePressed: root.form.advanced = !root.form.advanced
            Keys.onReturnPressed: root.form.advanced = !root.form.advanced
            Keys.onEnterPressed: root.form.advanced = !root.form.advanced

            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Qt.rgba(1, 1, 1, toggleTap.pressed ? 0.08 : 0.05)
                visible: toggleTap.pressed || toggleHover.hovered
            }
            FocusRing { radius: 10 }
            Row {
                id: toggleRow
                anchors.verticalCenter: parent.verticalCenter
                x: 4
                spacing: 4
                ZelvoIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.form.advanced ? "expand_less" : "expand_more"
                    size: 18
                    color: ZelvoTokens.textSecondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Advanced"
                    textFormat: Text.PlainText
                    color: ZelvoTokens.textSecondary
                    font.family: ZelvoTokens.fontFamily
                    font.pixelSize: 13
                    lineHeight: Math.round(font.pixelSize * ZelvoTokens.lineHeight)
                    lineHeightMode: Text.FixedHeight
                }
            }
            TapHandler { id: toggleTap; gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: root.form.advanced = !root.form.advanced }
            HoverHandler { id: toggleHover; cursorShape: Qt.PointingHandCursor }
        }
    }

    Column {
        objectName: "advancedSection"
        width: root.width
        spacing: 10
        visible: root.form.advanced

        FormField {
            objectName: "alpnField"
            width: parent.width
            label: "ALPN (e.g. h2,http/1.1)"
            value: root.form.alpn
            onEdited: (text) => root.form.alpn = text
            onSubmitted: root.submit()
        }
        FormField {
            objectName: "fingerprintField"
            width: parent.width
            label: "TLS fingerprint (e.g. chrome)"
            value: root.form.fingerprint
            onEdited: (text) => root.form.fingerprint = text
            onSubmitted: root.submit()
        }
        FormField {
            objectName: "flowField"
            width: parent.width
            visible: root.form.showFlow
            label: "Flow (e.g. xtls-rprx-vision)"
            value: root.form.flow
            onEdited: (text) => root.form.flow = text
            onSubmitted: root.submit()
        }
    }

    Text {
        objectName: "formError"
        width: root.width
        visible: root.form.error.length > 0
        text: root.form.error
        textFormat: Text.PlainText
        color: ZelvoTokens.error
        font.family: ZelvoTokens.fontFamily
        font.pixelSize: 12
        lineHeight: Math.round(font.pixelSize * ZelvoTokens.lineHeight)
        lineHeightMode: Text.FixedHeight
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    Row {
        id: buttons
        width: root.width
        spacing: 10
        visible: root.showButtons

        GlassButton {
            objectName: "formCancel"
            width: (buttons.width - buttons.spacing) / 2
            text: Tr.t("cancel")
            onClicked: root.form.cancel()
        }
        GlassButton {
            objectName: "formSave"
            width: (buttons.width - buttons.spacing) / 2
            primary: true
            text: Tr.t("save")
            onClicked: root.form.save()
        }
    }
}
