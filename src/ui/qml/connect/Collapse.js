.pragma library
// The arithmetic of the connect screen's header: easing curves, the collapse fraction, where a
// released scroll settles, and when a pull fires. Pure functions, so tests can call them.

function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)) }
function lerp(a, b, t) { return a + (b - a) * t }

// A cubic Bezier easing from (0,0) to (1,1) with control points (x1,y1) and (x2,y2).
function bezier(x1, y1, x2, y2, t) {
    if (t <= 0)
        return 0
    if (t >= 1)
        return 1
    const cx = 3 * x1, bx = 3 * (x2 - x1) - cx, ax = 1 - cx - bx
    const cy = 3 * y1, by = 3 * (y2 - y1) - cy, ay = 1 - cy - by
    let u = t
    for (let i = 0; i < 8; ++i) {
        const x = ((ax * u + bx) * u + cx) * u - t
        const dx = (3 * ax * u + 2 * bx) * u + cx
        if (Math.abs(x) < 1e-6 || Math.abs(dx) < 1e-6)
            break
        u -= x / dx
    }
    u = clamp(u, 0, 1)
    return ((ay * u + by) * u + cy) * u
}

function easeInOut(t) { return bezier(0.42, 0, 0.58, 1, t) }
function easeOut(t) { return bezier(0, 0, 0.58, 1, t) }
function easeInCubic(t) { t = clamp(t, 0, 1); return t * t * t }
function easeOutCubic(t) { t = clamp(t, 0, 1); return 1 - Math.pow(1 - t, 3) }

// The collapse distance D for a hero of height h.
function collapseDistance(h) { return Math.max(108, h - 52) }

// The collapse fraction of a scroll offset.
function collapseFraction(offset, d) {
    return d > 0 ? easeInOut(clamp(offset, 0, d) / d) : 1
}

// Where a released scroll settles: "collapse", "expand" or "" (nothing to snap). The velocity
// is positive when the content moves up (the list scrolls towards its end); undefined without
// one.
function settleTarget(offset, d, velocity) {
    if (offset <= 0 || offset >= d)
        return ""
    if (velocity !== undefined && Math.abs(velocity) > 700)
        return velocity > 0 ? "collapse" : "expand"
    return offset >= d / 2 ? "collapse" : "expand"
}

// Whether letting go of a pull connects or disconnects.
function pullFires(pullDistance, alreadyFired, status) {
    return !alreadyFired && status !== "disconnecting" && pullDistance >= 90
}

// The orb's pull progress for a pull distance.
function pullProgress(pullDistance) { return clamp(pullDistance / 90, 0, 1.5) }

// How far the header is pushed down by a pull.
function pullNudge(pullDistance) { return clamp(pullDistance, 0, 108) / 90 * 24 }
