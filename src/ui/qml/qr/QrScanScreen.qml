import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Basic
import QtMultimedia
import Zelvonet
import Zelvonet.Scan

// The QR scanner: a black page over the whole window that returns the first text it reads.
// With a camera, its preview fills the page under a reticle; the screens and an image file are
// offered as sources beside it, and on their own (prominent) when there is no camera. open()
// shows it; it emits `finished` once per opening, with the text, or with "" when the user goes
// back (the arrow or Escape), and closes. Leaving it releases the camera.
Popup {
    id: root

    signal finished(string text)

    readonly property bool hasCamera: scanner.hasCamera
    property bool torchOn: false
    property int cameraIndex: 0
    property string message: ""
    property bool _returned: false
    property string _source: ""

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 360
    height: parent ? parent.height : 750
    modal: true
    dim: false
    padding: 0
    focus: true
    closePolicy: Popup.CloseOnEscape

    function back() {
        root.close()
    }

    function problemText(problem) {
        switch (problem) {
        case QrScanner.ImageUnreadable:
            return Tr.t("fileReadFailed")
        case QrScanner.ScreenUnavailable:
            return Tr.t("scanScreenUnavailable")
        case QrScanner.NothingFound:
            return Tr.t(root._source === "screen" ? "scanNothingOnScreen" : "scanNothingInImage")
        }
        return ""
    }

    onAboutToShow: {
        root._returned = false
        root.message = ""
        root.torchOn = false
        scanner.reset()
    }
    onClosed: {
        if (!root._returned) {
            root._returned = true
            root.finished("")
        }
    }

    QrScanner {
        id: scanner
        watching: root.visible
        videoSink: cameraView.item ? (cameraView.item as CameraPreview).sink : null
        onFinished: (text) => {
            if (root._returned)
                return
            root._returned = true
            root.finished(text)
            root.close()
        }
        onProblemReported: (problem) => root.message = root.problemText(problem)
    }

    background: Rectangle {
        color: "black"
        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            grabPermissions: PointerHandler.TakeOverForbidden | PointerHandler.ApprovesTakeOverByAnything
        }
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: ZelvoTokens.durationPress } }
    exit: Transition { NumberAnimation { property: "opacity"; to: 0; duration: ZelvoTokens.durationPress } }

    // A round icon button in white for the top bar.
    component BarButton: Item {
        id: button
        required property string icon
        required property string label
        property bool mirror: false
        property bool on: false
        signal clicked()

        width: 44
        height: 44
        opacity: enabled ? 1 : 0.4
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: if (button.enabled) button.clicked()
        activeFocusOnTab: enabled
        Keys.onSpacePressed: button.clicked()
        Keys.onReturnPressed: button.clicked()
        Keys.onEnterPressed: button.clicked()

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(1, 1, 1, tap.pressed ? 0.22 : hover.hovered || button.on ? 0.14 : 0)
        }
        FocusRing { radius: width / 2 }
        ZelvoIcon { anchors.centerIn: parent; name: button.icon; color: "white"; size: 24; mirror: button.mirror }
        TapHandler { id: tap; gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: button.clicked() }
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    }

    // A source button: an icon and a label on a translucent pill, or on the accent when prominent.
    // While its source is read (`loading`), a turning ring takes the icon's place and it takes no
    // clicks.
    component SourceButton: Item {
        id: source
        required property string icon
        required property string label
        property bool prominent: false
        property bool loading: false
        signal clicked()

        implicitWidth: row.implicitWidth + 40
        implicitHeight: 48
        enabled: !loading
        opacity: enabled || loading ? 1 : 0.5
        scale: sourceTap.pressed ? 0.97 : 1
        Behavior on scale { NumberAnimation { duration: ZelvoTokens.durationPress; easing.type: Easing.OutCubic } }
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: if (source.enabled) source.clicked()
        activeFocusOnTab: enabled
        Keys.onSpacePressed: source.clicked()
        Keys.onReturnPressed: source.clicked()
        Keys.onEnterPressed: source.clicked()

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: source.prominent ? ZelvoTokens.accentStrong : Qt.rgba(1, 1, 1, 0.14)
            border.width: source.prominent ? 0 : 1
            border.color: Qt.rgba(1, 1, 1, 0.18)
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(1, 1, 1, sourceTap.pressed ? 0.12 : 0.08)
            visible: sourceHover.hovered || sourceTap.pressed
        }
        FocusRing { radius: height / 2 + 2 }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            ZelvoIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: !source.loading
                name: source.icon
                color: "white"
                size: 20
            }
            ProgressRing {
                anchors.verticalCenter: parent.verticalCenter
                visible: source.loading
                width: 20
                height: 20
                strokeWidth: 2
                color: "white"
            }
            ZelvoText {
                anchors.verticalCenter: parent.verticalCenter
                text: source.label
                color: "white"
                font.pixelSize: 15
                font.weight: 600
                wrapMode: Text.NoWrap
            }
        }
        TapHandler { id: sourceTap; gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: source.clicked() }
        HoverHandler { id: sourceHover; cursorShape: Qt.PointingHandCursor }
    }

    // Made at once, not deferred: no style brings a content item of its own to replace.
    contentItem: Item { // qmllint disable deferred-property-id
        LayoutMirroring.enabled: Tr.rtl
        LayoutMirroring.childrenInherit: true

        // The camera preview, cropped to cover the page, only while the page is shown.
        Loader {
            id: cameraView
            anchors.fill: parent
            active: root.visible && root.hasCamera
            // Qt 6.4's loader cannot make bound components (pragma ComponentBehavior: Bound): the
            // preview reaches `root` and `scanner` through its context, which qmllint cannot follow.
            // qmllint disable unqualified
            sourceComponent: CameraPreview {
                // Made only while there is a camera.
                device: scanner.cameras[root.cameraIndex % scanner.cameras.length]
                torchOn: root.torchOn
                onFailed: root.message = Tr.t("scanCameraFailed")
            }
            // qmllint enable unqualified
        }

        Rectangle {
            objectName: "qrReticle"
            visible: root.hasCamera
            anchors.centerIn: parent
            width: 240
            height: 240
            radius: 22
            color: "transparent"
            border.width: 3
            border.color: ZelvoTokens.accentLight
        }

        // Without a camera: what the page can read instead.
        Column {
            id: noCamera
            objectName: "qrNoCamera"
            visible: !root.hasCamera
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -90
            width: Math.min(parent.width - 48, 320)
            spacing: 12

            ZelvoIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "qr_code_scanner"
                size: 72
                color: Qt.rgba(1, 1, 1, 0.55)
            }
            ZelvoText {
                width: parent.width
                text: Tr.t("scanNoCamera")
                color: Qt.rgba(1, 1, 1, 0.75)
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
            }
        }

        // The top bar: back, the title, and the camera's torch and switch.
        Item {
            id: topBar
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 8
            height: 48

            BarButton {
                id: backButton
                objectName: "qrBack"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                icon: "arrow_back"
                label: Tr.t("back")
                mirror: Tr.rtl
                onClicked: root.back()
            }
            ZelvoText {
                anchors.left: backButton.right
                anchors.leftMargin: 8
                anchors.right: cameraButtons.left
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.t("scanQrTitle")
                color: "white"
                font.pixelSize: 17
                font.weight: 700
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Row {
                id: cameraButtons
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: root.hasCamera
                width: visible ? implicitWidth : 0
                spacing: 4

                BarButton {
                    objectName: "qrTorch"
                    icon: root.torchOn ? "flashlight_on" : "flashlight_off"
                    label: Tr.t("scanTorch")
                    on: root.torchOn
                    enabled: cameraView.item !== null && (cameraView.item as CameraPreview).camera.isTorchModeSupported(Camera.TorchOn)
                    onClicked: root.torchOn = !root.torchOn
                }
                BarButton {
                    objectName: "qrSwitchCamera"
                    icon: "cameraswitch"
                    label: Tr.t("scanSwitchCamera")
                    enabled: scanner.cameras.length > 1
                    onClicked: {
                        root.torchOn = false
                        root.cameraIndex = (root.cameraIndex + 1) % scanner.cameras.length
                    }
                }
            }
        }

        // The other sources, under the reticle or under the no-camera note, and what they found.
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: root.hasCamera ? undefined : noCamera.bottom
            anchors.topMargin: 28
            anchors.bottom: root.hasCamera ? parent.bottom : undefined
            anchors.bottomMargin: 40
            width: Math.min(parent.width - 48, 320)
            spacing: 12

            ZelvoText {
                objectName: "qrMessage"
                visible: root.message.length > 0
                width: parent.width
                text: root.message
                color: "white"
                font.pixelSize: 14
                font.weight: 600
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            SourceButton {
                objectName: "qrScanScreen"
                width: parent.width
                icon: "desktop_windows"
                label: Tr.t("scanTheScreen")
                prominent: !root.hasCamera
                loading: scanner.reading && root._source === "screen"
                onClicked: {
                    root._source = "screen"
                    root.message = ""
                    scanner.scanScreens()
                }
            }
            SourceButton {
                objectName: "qrOpenImage"
                width: parent.width
                icon: "image"
                label: Tr.t("scanOpenImage")
                loading: scanner.reading && root._source === "file"
                enabled: !scanner.picking && !loading
                onClicked: {
                    root._source = "file"
                    root.message = ""
                    scanner.pickImageFile(Tr.t("scanQr"), Tr.t("filterImages"), Tr.t("filterAllFiles"))
                }
            }
        }
    }
}
