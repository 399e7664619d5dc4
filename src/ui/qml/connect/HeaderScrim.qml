import QtQuick
import Zelvonet
import "Collapse.js" as Collapse

// Behind the collapsing header: a band of the background's top colour that fades in as the
// header collapses, so rows passing under it stay readable. It takes no input.
Item {
    id: root

    property real bandHeight: 0   // top inset + tab strip top + 42 + pull nudge
    property real cover: 0        // 0..1
    readonly property real t: Collapse.easeOut(Collapse.clamp(cover, 0, 1))

    height: bandHeight + 26
    visible: t > 0.01 && bandHeight > 0
    enabled: false

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: ZelvoTokens.withAlpha(ZelvoTokens.backgroundTop, root.t) }
            GradientStop { position: root.bandHeight / (root.bandHeight + 26); color: ZelvoTokens.withAlpha(ZelvoTokens.backgroundTop, root.t) }
            GradientStop { position: 1; color: ZelvoTokens.withAlpha(ZelvoTokens.backgroundTop, 0) }
        }
    }
}
