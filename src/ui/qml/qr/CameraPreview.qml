import QtQuick
import QtMultimedia

// The live picture of one camera, cropped to cover the item. `sink` carries its frames to a
// reader; `camera` is the device in use. The camera runs for as long as the item exists.
Item {
    id: root

    required property var device   // a cameraDevice
    required property bool torchOn
    readonly property alias sink: preview.videoSink
    readonly property alias camera: camera

    signal failed()

    CaptureSession {
        camera: Camera {
            id: camera
            active: true
            cameraDevice: root.device
            torchMode: root.torchOn ? Camera.TorchOn : Camera.TorchOff
            onErrorOccurred: root.failed()
        }
        videoOutput: preview
    }
    VideoOutput {
        id: preview
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectCrop
    }
}
