import QtQuick
import Zelvonet

// A one-line text that cross-fades to a new text: the old one fades out while the new one fades
// in, sliding up from `slide` of its height.
Item {
    id: root

    property string text: ""
    property color color: ZelvoTokens.textPrimary
    property real pixelSize: 14
    property int weight: 400
    property int duration: 420
    property real slide: 0.6
    property real t: 1
    property string _old: ""

    implicitHeight: current.implicitHeight
    clip: false

    onTextChanged: {
        _old = current.shownText
        current.shownText = text
        fade.restart()
    }

    NumberAnimation {
        id: fade
        target: root
        property: "t"
        from: 0
        to: 1
        duration: root.duration
        easing.type: Easing.OutCubic
    }

    ZelvoText {
        id: old
        width: root.width
        text: root._old
        visible: root.t < 1 && text.length > 0
        opacity: 1 - root.t
        color: root.color
        font.pixelSize: root.pixelSize
        font.weight: root.weight
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        textFormat: Text.PlainText
    }
    ZelvoText {
        id: current
        property string shownText: root.text
        width: root.width
        y: (1 - root.t) * root.slide * height
        opacity: root.t
        text: shownText
        color: root.color
        font.pixelSize: root.pixelSize
        font.weight: root.weight
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        textFormat: Text.PlainText
    }
}
