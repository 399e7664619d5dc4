import QtQuick
import Zelvonet

// A text field for config values: left to right in every language, no autocorrection or
// suggestions, with a label that rests inside the empty field and floats above the text once
// the field has focus or text. One line at 14 px, or two to four lines at 12 px for links and
// other long values.
ZelvoTextField {
    id: root

    property string label: ""
    property bool multiline: false
    readonly property bool floating: activeFocus || text.length > 0

    minLines: multiline ? 2 : 1
    maxLines: multiline ? 4 : 1
    font.pixelSize: multiline ? 12 : 14
    topPadding: label.length > 0 ? 26 : 16
    bottomPadding: label.length > 0 ? 10 : 16
    horizontalAlignment: TextEdit.AlignLeft
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                      | (multiline ? Qt.ImhUrlCharactersOnly : Qt.ImhNone)
    Accessible.name: label
    // The hint shows only once the label has floated out of its way (at once without a label).
    placeholderText: floating || label.length === 0 ? hint : ""

    // One line stays one line, also when text with line breaks is pasted.
    onTextChanged: {
        if (multiline || !/[\r\n]/.test(text))
            return
        const at = cursorPosition
        text = text.replace(/[\r\n]+/g, " ").trim()
        cursorPosition = Math.min(at, length)
    }
    // Enter submits a one-line field and breaks the line in a multi-line one; Tab moves on.
    enterSubmits: !multiline

    Text {
        textFormat: Text.PlainText
        objectName: "fieldLabel"
        x: root.leftPadding
        y: root.floating ? 7 : (root.multiline ? 18 : (root.height - height) / 2)
        width: (root.width - root.leftPadding - root.rightPadding) / scale
        visible: root.label.length > 0
        text: root.label
        color: root.floating && root.activeFocus ? ZelvoTokens.accentTextOn(ZelvoTokens.blend(ZelvoTokens.fieldFill, ZelvoTokens.cardBase), false) : ZelvoTokens.hint
        font.family: ZelvoTokens.fontFamily
        font.pixelSize: 14
        scale: root.floating ? 11.5 / 14 : 1
        transformOrigin: Item.TopLeft
        elide: Text.ElideRight
        Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }
}
