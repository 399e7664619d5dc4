import QtQuick
import QtTest
import Zelvonet

// Configs dropped onto the window reach the link intake as QML hands them over: the dropped
// text, and the dropped addresses as a list of urls.
Item {
    SignalSpy {
        id: toasts
        target: App.links
        signalName: "toast"
    }

    TestCase {
        name: "Drop"

        function init() {
            toasts.clear()
            App.links.mount()
        }
        function cleanup() { App.links.unmount() }

        function test_droppedLocalFileIsRead() {
            // A local file that is not there: read, and refused.
            App.links.importDropped("file:///nonexistent-zelvo/x.conf", [Qt.url("file:///nonexistent-zelvo/x.conf")])
            toasts.wait(5000)
            compare(toasts.signalArguments[0][0], "Could not read the file")
            compare(toasts.signalArguments[0][1], "error")
        }
        function test_remoteAddressIsNotFetched() {
            App.links.importDropped("", [Qt.url("https://127.0.0.1:9/sub.txt")])
            wait(100)
            compare(toasts.count, 0)
        }
        function test_droppedText() {
            App.links.importDropped("vless://11111111-2222-3333-4444-555555555555@drop.example:443?security=none#Dropped", [])
            toasts.wait(5000)
            compare(toasts.signalArguments[0][0], "Added 1 config")
        }
    }
}
