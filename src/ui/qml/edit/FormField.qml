import QtQuick
import Zelvonet

// A one-line field of the config form in step with a text of the form's state: `value` flows
// in (also when the state is reloaded), every edit goes out through `edited`. Left to right,
// no autocorrection. What the field itself changes while taking a value in (line breaks of a
// pasted name) is not an edit.
LtrField {
    id: root

    property string value
    // Drawn with a red border: the form's error is about this field.
    property bool invalid: false
    property bool _taking: false

    signal edited(string text)

    function _take() {
        if (text === value)
            return
        _taking = true
        text = value
        _taking = false
    }

    Component.onCompleted: _take()
    onValueChanged: _take()
    onTextChanged: if (!_taking && text !== value) edited(text)

    Rectangle {
        anchors.fill: parent
        radius: ZelvoTokens.radiusField
        color: "transparent"
        border.width: 1.4
        border.color: ZelvoTokens.error
        visible: root.invalid
    }
}
