import QtQuick
import Zelvonet

// Text in one of the theme's text styles; `secondary` styles use the secondary text colour.
// Plain text unless an instance opts in: what it shows often comes from outside (config and
// subscription names, announcements, error texts), and rich text would load the images it names.
// Lines are lineHeightFactor times the font size apart (a fixed line height, not a multiple of the
// font's own, much taller, line spacing), so a single line is exactly that tall and centres on an
// icon beside it. A lineHeight below 4 set on an instance is still read as a multiple of the
// font's line spacing.
Text {
    id: root

    property string textStyle: "bodyMedium"
    property real lineHeightFactor: ZelvoTokens.lineHeight
    readonly property var _style: ZelvoTokens.textStyles[textStyle] || ZelvoTokens.textStyles.bodyMedium

    color: _style.secondary ? ZelvoTokens.textSecondary : ZelvoTokens.textPrimary
    font.family: ZelvoTokens.fontFamily
    font.pixelSize: _style.size
    font.weight: _style.weight
    font.letterSpacing: _style.spacing
    lineHeight: Math.round(font.pixelSize * lineHeightFactor)
    lineHeightMode: lineHeight < 4 ? Text.ProportionalHeight : Text.FixedHeight
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
}
