import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Basic
import Zelvonet

// A modal dialog on the surface colour over a dimmed barrier, centred, with a title, content
// and a row of text actions at the end. Escape dismisses it (as the barrier does); Enter
// activates `defaultAction`. Like the sheet, it takes every pointer event inside its area, also
// while it closes: its background grabs each press exclusively, so a press that a control only
// watches is not handed on to pointer handlers under the popup.
Popup {
    id: root

    property string title: ""
    property TextAction defaultAction: null
    default property alias content: body.data
    property alias actions: actionRow.data

    parent: T.Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width - 48, 400) : 312
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 24
    focus: true
    T.Overlay.modal: Rectangle { color: ZelvoTokens.barrier }

    background: Rectangle {
        radius: 28
        color: ZelvoTokens.surface
        border.width: ZelvoTokens.hairlineWidth
        border.color: ZelvoTokens.hairline

        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            grabPermissions: PointerHandler.TakeOverForbidden | PointerHandler.ApprovesTakeOverByAnything
        }
    }

    function activateDefault() {
        if (defaultAction && defaultAction.enabled && defaultAction.visible)
            defaultAction.clicked()
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: ZelvoTokens.durationPress } }
    exit: Transition { NumberAnimation { property: "opacity"; to: 0; duration: ZelvoTokens.durationPress } }

    // Made at once, not deferred: no style brings a content item of its own to replace.
    contentItem: Column { // qmllint disable deferred-property-id
        focus: true
        Keys.onReturnPressed: root.activateDefault()
        Keys.onEnterPressed: root.activateDefault()
        LayoutMirroring.enabled: Tr.rtl
        LayoutMirroring.childrenInherit: true
        spacing: 16

        ZelvoText {
            width: parent.width
            text: root.title
            textStyle: "headlineSmall"
            horizontalAlignment: Text.AlignLeft
            visible: text.length > 0
        }
        Item {
            id: body
            width: parent.width
            height: childrenRect.height
        }
        Row {
            id: actionRow
            anchors.right: parent.right
            spacing: 8
        }
    }
}
