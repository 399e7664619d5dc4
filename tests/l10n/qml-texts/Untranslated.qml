import QtQuick
import Zelvonet

// Texts written in as literals, each of which the check must report, beside literals that are
// not texts and must pass.
Item {
    id: root

    property string mode: "screen"
    readonly property string closeLabel: root.mode === "screen" ? "Close" : Tr.t("cancel")
    property string message: ""

    function problemText(problem) {
        switch (problem) {
        case 1:
            return "The screen could not be captured"
        case "two":
            return Tr.t("fileReadFailed")
        }
        return ""
    }

    function iconFor(kind) {
        return kind === "file" ? "image" : "desktop_windows"
    }

    Text {
        objectName: "label:" + root.mode
        text: "Scan the screen"
        color: "white"
        font.family: "Vazirmatn"
    }
    Text {
        text: Tr.t(root.mode === "screen" ? "scanTheScreen" : "scanOpenImage") + " · " + Tr.fa("12")
    }
    Item {
        Accessible.name: "Torch"
        Accessible.description: Tr.t("scanTorch")
        ToolTip.text: "Switch camera"
    }
    Repeater {
        model: [
            { value: "1.1.1.1", text: "Default", icon: "dns" },
            { value: "8.8.8.8", text: Tr.t("dnsFastGlobal"), icon: "dns" }
        ]
        delegate: Item {}
    }
    Item {
        property var labels: ["URI",
                              "Manual"]
        property var nameFilters: ["Images (*.png)"]
        Component.onCompleted: {
            console.log("opened the scanner")
            root.message = "No camera found"
        }
    }
}
