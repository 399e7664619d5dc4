import QtQuick
import Zelvonet

// The app's background: on dark (not simple) a vertical gradient tinted by the accent with a
// soft accent glow near the top; on light or simple a plain background fill.
Rectangle {
    id: root

    required property bool dark
    required property bool simple
    readonly property bool _aurora: dark && !simple

    color: ZelvoTokens.background

    Rectangle {
        anchors.fill: parent
        visible: root._aurora
        gradient: Gradient {
            GradientStop { position: 0; color: ZelvoTokens.blend(ZelvoTokens.withAlpha(ZelvoTokens.accentStrong, 0.20), ZelvoTokens.background) }
            GradientStop { position: 0.5; color: ZelvoTokens.background }
            GradientStop { position: 1; color: ZelvoTokens.blend(Qt.rgba(0, 0, 0, 0.26), ZelvoTokens.background) }
        }
    }

    // Radial glow centred at (0, -0.85) in alignment terms, radius 1.1 of the shorter side's half.
    Rectangle {
        visible: root._aurora
        readonly property real r: 1.1 * Math.min(root.width, root.height) / 2 / 0.55 * 0.55
        width: r * 2
        height: r * 2
        radius: r
        x: root.width / 2 - r
        y: root.height / 2 * (1 - 0.85) - r
        gradient: null
        color: "transparent"

        Canvas {
            anchors.fill: parent
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const g = ctx.createRadialGradient(width / 2, height / 2, 0, width / 2, height / 2, width / 2)
                const c = ZelvoTokens.accentLight
                g.addColorStop(0, Qt.rgba(c.r, c.g, c.b, 0.10))
                g.addColorStop(0.55, Qt.rgba(c.r, c.g, c.b, 0))
                g.addColorStop(1, Qt.rgba(c.r, c.g, c.b, 0))
                ctx.fillStyle = g
                ctx.fillRect(0, 0, width, height)
            }
        }
    }
}
