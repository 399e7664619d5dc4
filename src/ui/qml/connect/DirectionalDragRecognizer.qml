import QtQuick

// Decides whether a pointer is a horizontal drag in one allowed direction (+1 rightward,
// -1 leftward). Within 4 px of the press nothing is decided yet; beyond that it decides once:
// a mostly vertical movement (|dy| > |dx|) or one toward the other side stops tracking the
// pointer, so the list can scroll or the pages can swipe; anything else (an exact diagonal
// included) is accepted as the drag.
QtObject {
    property int direction: -1

    // State of the current pointer.
    property bool tracking: false          // pressed and not given up
    property bool decided: false
    property bool accepted: false          // decided as a drag in the allowed direction
    property real downX: 0
    property real downY: 0
    property real lastX: 0
    // Movement toward the allowed direction since the previous accepted move (negative when
    // moving back); the first accepted move carries everything since the press.
    property real delta: 0

    readonly property real slop: 4

    function down(x, y) {
        tracking = true
        decided = false
        accepted = false
        downX = x
        downY = y
        lastX = x
        delta = 0
    }

    // Returns whether the pointer is still tracked.
    function move(x, y) {
        delta = 0
        if (!tracking)
            return false
        const dx = x - downX
        const dy = y - downY
        if (!decided) {
            if (Math.abs(dx) <= slop && Math.abs(dy) <= slop)
                return true
            decided = true
            if (Math.abs(dy) > Math.abs(dx) || (dx !== 0 && Math.sign(dx) !== direction)) {
                tracking = false
                return false
            }
            accepted = true
        }
        delta = (x - lastX) * direction
        lastX = x
        return true
    }

    function release() {
        tracking = false
        decided = false
        accepted = false
        downX = 0
        downY = 0
        lastX = 0
        delta = 0
    }
}
