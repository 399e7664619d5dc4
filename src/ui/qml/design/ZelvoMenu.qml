import QtQuick
import QtQuick.Templates as T
import Zelvonet

// A small menu of ZelvoMenuItems on the surface colour, drawn like the app's sheets and dialogs
// (rounded, hairline border) in both themes and mirrored in right-to-left languages. Escape or a
// click outside closes it; Up and Down move between the entries and Space, Return or Enter
// chooses one. `openBelow(item)` opens it under an item such as a ⋮ button, aligned with its
// end edge; `popup()` opens it at the pointer.
T.Menu {
    id: root

    // The widest entry decides the width, within the window.
    readonly property real _widest: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return Tr.locale.length >= 0 ? widest : 0   // entries' texts follow the language
    }

    implicitWidth: Math.min(Math.max(implicitBackgroundWidth + leftInset + rightInset, _widest + leftPadding + rightPadding),
                            T.Overlay.overlay ? T.Overlay.overlay.width - 2 * margins : 320)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    margins: 8
    padding: 0
    topPadding: 6
    bottomPadding: 6

    // Opens below `item`, its end edge on the item's end edge (the right edge, or the left one in
    // right-to-left languages); with `byKey` the first entry is highlighted, so the arrow keys
    // start from it.
    function openBelow(item, byKey) {
        const p = item.mapToItem(parent, 0, item.height)
        const q = item.mapToItem(parent, item.width, item.height)
        x = Tr.rtl ? Math.min(p.x, q.x) : Math.max(p.x, q.x) - implicitWidth
        y = p.y + 4
        open()
        currentIndex = byKey ? 0 : -1
    }

    delegate: ZelvoMenuItem {}

    contentItem: ListView { // qmllint disable deferred-property-id
        implicitHeight: contentHeight
        model: root.contentModel
        interactive: Window.window ? contentHeight + root.topPadding + root.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: root.currentIndex
        LayoutMirroring.enabled: Tr.rtl
        LayoutMirroring.childrenInherit: true
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 44
        radius: ZelvoTokens.radiusCard - 4
        color: ZelvoTokens.surface
        border.width: ZelvoTokens.hairlineWidth
        border.color: ZelvoTokens.divider
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: ZelvoTokens.durationPress; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: ZelvoTokens.durationPress; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: ZelvoTokens.durationPress }
    }
}
