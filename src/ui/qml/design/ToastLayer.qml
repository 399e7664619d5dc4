import QtQuick
import Zelvonet

// The overlay the toasts live in: at most one toast, centred, its bottom edge 96 above the
// bottom. Touches pass through. The root view places one and registers it with ZelvoToast.
Item {
    id: root

    property Item current: null

    // Disabled, so it is no target for pointer events at all: covering the window above the
    // popups, it would otherwise be the topmost item under the pointer, and the overlay drops a
    // wheel event whose topmost item lies outside the open modal sheet, so no sheet scrolled.
    enabled: false

    Component {
        id: bubbleComponent
        ToastBubble {}
    }

    function show(message, icon, duration) {
        if (current) {
            // One at a time: the previous one goes at once, without its exit.
            current.visible = false
            current.destroy()
            current = null
        }
        const t = bubbleComponent.createObject(root, {
            message: message,
            icon: icon || "check_circle",
            duration: duration > 0 ? duration : ZelvoTokens.durationToastShown
        })
        t.x = Qt.binding(() => (root.width - t.width) / 2)
        t.y = Qt.binding(() => root.height - ZelvoTokens.toastLift - t.height)
        t.finished.connect(() => {
            if (root.current === t)
                root.current = null
            t.destroy()
        })
        current = t
        return t
    }
}
