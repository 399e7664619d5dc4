import QtQuick
import Zelvonet

// Wheel, touchpad and paging keys for a Flickable, the way desktop views scroll: a wheel notch
// (120 eighths of a degree; a fine wheel sends parts of one) moves the system's number of wheel
// lines of `lineStep` pixels at once, a touchpad's pixel deltas move the content by exactly those
// pixels, and nothing flings or coasts afterwards. The content stays within its bounds, so a
// wheel never pulls a view past its ends. Declared inside the Flickable it serves, which then
// passes its keys on with `Keys.onPressed: (event) => wheel.keyPressed(event)`.
//
// A view whose content fits leaves the wheel to what lies under it (an outer sheet or page).
WheelHandler {
    id: root

    required property Flickable flickable
    // One wheel line; a list sets its row height, so that a notch moves that many rows.
    property real lineStep: ZelvoTokens.wheelLine
    // The system's number of wheel lines, three unless the user changed it. (Read through a
    // plain value: qmllint types Qt.styleHints as a bare QObject.)
    readonly property var _hints: Qt.styleHints
    readonly property real notchStep: lineStep * Math.max(1, _hints.wheelScrollLines)
    // Page Up and Page Down: the part of the view in sight, less one line to keep for context.
    property real pageStep: Math.max(lineStep, flickable.height - lineStep)
    readonly property bool horizontal: orientation === Qt.Horizontal

    // After every move made here, so that the view's owner can stop its own animations.
    signal scrolled()

    target: null
    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
    enabled: horizontal ? flickable.contentWidth > flickable.width : flickable.contentHeight > flickable.height

    onWheel: (event) => {
        const pixels = horizontal ? event.pixelDelta.x : event.pixelDelta.y
        const angle = horizontal ? event.angleDelta.x : event.angleDelta.y
        // Pixel deltas come with the angle ones from a touchpad; the pixels are what the fingers did.
        scrollBy(-(pixels !== 0 ? pixels : angle / 120 * notchStep))
    }

    function start() { return horizontal ? flickable.originX : flickable.originY }
    function end() {
        return horizontal ? flickable.originX + Math.max(0, flickable.contentWidth - flickable.width)
                          : flickable.originY + Math.max(0, flickable.contentHeight - flickable.height)
    }
    function position() { return horizontal ? flickable.contentX : flickable.contentY }

    // Moves the view to `to`, clamped to its bounds. A flick or a return from an overshoot under
    // way stops first, so that it does not carry on from where it was.
    function scrollTo(to) {
        const clamped = Math.max(start(), Math.min(end(), to))
        if (flickable.moving || flickable.flicking)
            flickable.cancelFlick()
        if (clamped !== position()) {
            if (horizontal)
                flickable.contentX = clamped
            else
                flickable.contentY = clamped
        }
        scrolled()
    }
    function scrollBy(delta) { scrollTo(position() + delta) }

    // Home, End, Page Up and Page Down (Ctrl+Home and Ctrl+End too); other keys are left alone.
    function keyPressed(event) {
        const mods = event.modifiers & ~Qt.KeypadModifier
        if (mods !== Qt.NoModifier && !((event.key === Qt.Key_Home || event.key === Qt.Key_End) && mods === Qt.ControlModifier))
            return
        // A list view knows its true ends only once it has laid out the rows there: it goes
        // there itself.
        const view = flickable as ListView
        switch (event.key) {
        case Qt.Key_Home:
            if (view)
                view.positionViewAtBeginning()
            scrollTo(start())
            break
        case Qt.Key_End:
            if (view)
                view.positionViewAtEnd()
            scrollTo(end())
            break
        case Qt.Key_PageUp: scrollBy(-pageStep); break
        case Qt.Key_PageDown: scrollBy(pageStep); break
        default: return
        }
        event.accepted = true
    }
}
