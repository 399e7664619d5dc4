import QtQuick
import Zelvonet

// A config's latency: "<v> ms" in the latency colour on a tint of it, where v is the estimate
// when there is one, else the measured value; an estimate that differs is followed by the faint
// note of the measured value. The caller picks the colour of the shown value.
Row {
    id: root

    property int realMs: 0
    property int estimatedMs: -1           // -1: no estimate
    property color shownColor: ZelvoTokens.pingGood

    readonly property bool hasEstimate: estimatedMs >= 0
    readonly property int shownMs: hasEstimate ? estimatedMs : realMs
    readonly property string text: shownMs + " ms"
    readonly property string note: hasEstimate && estimatedMs !== realMs ? "real: " + realMs + " ms" : ""

    spacing: 4
    // The app font's digits are tabular by default, so figures keep their width.
    // Latencies read left to right in every language.
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.StaticText
    Accessible.name: note.length > 0 ? text + ", " + note : text

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: value.implicitWidth + 14
        height: value.implicitHeight + 4
        radius: 8
        color: ZelvoTokens.withAlpha(root.shownColor, 0.16)

        Text {
            textFormat: Text.PlainText
            id: value
            objectName: "pingValue"
            anchors.centerIn: parent
            text: root.text
            // A shade of the latency colour that reads on its tint, also in a selected row.
            color: ZelvoTokens.textOn(root.shownColor, ZelvoTokens.tintOver(root.shownColor, 0.16, ZelvoTokens.rowSelected), false)
            font.family: ZelvoTokens.fontFamily
            font.pixelSize: 11
            font.weight: 700
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "pingNote"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.note.length > 0
        text: root.note
        color: ZelvoTokens.textFaint
        font.family: ZelvoTokens.fontFamily
        font.pixelSize: 10
        font.weight: 600
    }
}
