import QtQuick
import QtQuick.Controls.Basic
import Zelvonet

// A filled text field: rounded 12, a hairline border that turns the light accent on focus,
// padding 16, the hint in the faint text colour. Enter emits `submitted` (the form's default
// action); Shift+Enter starts a new line in a multi-line field. Tab and Shift+Tab move focus on
// instead of typing a tab.
TextArea {
    id: root

    property string hint: ""
    property int minLines: 1
    property int maxLines: 1

    // False: Enter breaks the line, as in a field for long multi-line values.
    property bool enterSubmits: true

    signal submitted()

    function _submit(event) {
        if (!enterSubmits || (maxLines > 1 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = false
            return
        }
        root.submitted()
    }

    Keys.onReturnPressed: (event) => _submit(event)
    Keys.onEnterPressed: (event) => _submit(event)
    Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
    activeFocusOnTab: true
    Accessible.role: Accessible.EditableText
    Accessible.name: hint

    placeholderText: hint
    placeholderTextColor: ZelvoTokens.hint
    color: ZelvoTokens.textPrimary
    selectionColor: ZelvoTokens.selection
    selectedTextColor: ZelvoTokens.textPrimary
    font.family: ZelvoTokens.fontFamily
    font.pixelSize: 15
    padding: 16
    wrapMode: maxLines > 1 ? TextEdit.WrapAnywhere : TextEdit.NoWrap
    readonly property real _line: fontMetrics.height
    implicitHeight: Math.max(minLines, Math.min(maxLines, lineCount)) * _line + topPadding + bottomPadding
    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase

    FontMetrics { id: fontMetrics; font: root.font }

    background: Rectangle {
        radius: ZelvoTokens.radiusField
        color: ZelvoTokens.fieldFill
        border.width: root.activeFocus ? 1.4 : 1
        border.color: root.activeFocus ? ZelvoTokens.accentLight : ZelvoTokens.divider
    }
}
