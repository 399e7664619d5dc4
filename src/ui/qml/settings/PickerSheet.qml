pragma ComponentBehavior: Bound
import QtQuick
import Zelvonet

// A picker: a sheet with a title, an optional note and one entry per choice (icon, title,
// optional subtitle, a check mark on the current value). Picking an entry closes the sheet and,
// once it has closed, calls `picked`; dismissing changes nothing.
ZelvoSheet {
    id: root

    required property string title
    // [{ value, text, icon, subtitle?, ltrSubtitle? }]; a value is a text or an enumeration member
    required property var entries
    required property var current
    property string note: ""

    signal picked(var value)

    // The choice is handed on once the sheet has closed: a choice that re-creates the screens (a
    // theme) must not destroy the sheet in the middle of its own closing.
    property var _pending
    property bool _hasPending: false
    onClosed: {
        if (!_hasPending)
            return
        _hasPending = false
        picked(_pending)
    }

    Column {
        width: parent.width

        ZelvoText {
            width: parent.width
            leftPadding: 16
            rightPadding: 16
            topPadding: 4
            bottomPadding: 8
            text: root.title
            font.pixelSize: 16
            font.weight: 700
            horizontalAlignment: Text.AlignLeft
        }
        ZelvoText {
            width: parent.width
            visible: root.note.length > 0
            leftPadding: 16
            rightPadding: 16
            bottomPadding: 8
            text: root.note
            font.pixelSize: 12
            color: ZelvoTokens.textSecondary
            horizontalAlignment: Text.AlignLeft
        }
        Repeater {
            model: root.entries
            PickerEntry {
                required property var modelData
                objectName: "entry:" + modelData.value
                width: parent.width
                icon: modelData.icon
                title: modelData.text
                subtitle: modelData.subtitle || ""
                ltrSubtitle: modelData.ltrSubtitle === true
                checked: modelData.value === root.current
                onTapped: {
                    root._pending = modelData.value
                    root._hasPending = true
                    root.close()
                }
            }
        }
    }
}
