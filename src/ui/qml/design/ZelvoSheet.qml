import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Basic
import Zelvonet

// A modal bottom sheet over a dimmed barrier: the content on a glass card with a 12 px margin,
// sliding up from the bottom. Tapping the barrier or pressing Escape dismisses it; Enter
// activates `defaultAction` (a form's Save) when one is set. It opens at its top: every
// Flickable in it is scrolled back to the start.
//
// The sheet takes every pointer event inside its area, also while it closes. Its background
// grabs each press exclusively: when a control in the sheet only watches a press (a passive
// grab), Qt would otherwise go on delivering that press to pointer handlers under the popup, so
// one click would also tap the row beneath.
Popup {
    id: root

    default property alias content: body.data
    property GlassButton defaultAction: null
    // The sheet's scrolling part, if any: Home, End, Page Up and Page Down move it while the
    // focus is on the sheet itself or on a control that does not use those keys.
    property WheelScroll scrolling: null
    property real maxHeightRatio: 0.85
    property real cardPadding: 0
    property real cardTopPadding: 12
    property real cardBottomPadding: 12

    parent: T.Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, ZelvoTokens.maxColumnWidth) : 360
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: Math.min(card.implicitHeight + 24, parent ? parent.height * maxHeightRatio : 600)
    padding: 12
    focus: true
    background: Item {
        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            grabPermissions: PointerHandler.TakeOverForbidden | PointerHandler.ApprovesTakeOverByAnything
        }
        // A drag that starts in the sheet stays in the sheet: without this, a drag handler
        // under the popup that watched the press (the navigation bar's) took the drag over and
        // switched the tab behind the sheet.
        DragHandler {
            target: null
            grabPermissions: PointerHandler.CanTakeOverFromAnything | PointerHandler.TakeOverForbidden
        }
    }

    function activateDefault() {
        if (defaultAction && defaultAction.enabled && defaultAction.visible)
            defaultAction.clicked()
    }

    function scrollToTop(item) {
        if (item.flickableDirection !== undefined)   // a Flickable or a view built on one
            item.contentY = item.originY
        for (let i = 0; i < item.children.length; ++i)
            scrollToTop(item.children[i])
    }

    onAboutToShow: scrollToTop(body)

    T.Overlay.modal: Rectangle { color: ZelvoTokens.barrier }

    enter: Transition {
        NumberAnimation { property: "y"; from: root.parent ? root.parent.height : 0; duration: ZelvoTokens.durationToast; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: ZelvoTokens.durationPress }
    }

    // Made at once, not deferred: no style brings a content item of its own to replace.
    contentItem: GlassCard { // qmllint disable deferred-property-id
        id: card
        focus: true
        Keys.onReturnPressed: root.activateDefault()
        Keys.onEnterPressed: root.activateDefault()
        Keys.onPressed: (event) => { if (root.scrolling) root.scrolling.keyPressed(event) }
        LayoutMirroring.enabled: Tr.rtl
        LayoutMirroring.childrenInherit: true
        implicitHeight: body.childrenRect.height + root.cardTopPadding + root.cardBottomPadding

        Item {
            id: body
            x: root.cardPadding
            y: root.cardTopPadding
            width: card.width - 2 * root.cardPadding
            height: card.height - root.cardTopPadding - root.cardBottomPadding
        }
    }
}
