import QtQuick
import Zelvonet

// Text in one of the theme's text styles; `secondary` styles use the secondary text colour.
// Plain text unless an instance opts in: what it shows often comes from outside (config and
// subscription names, announcements, error texts), and rich text would load the images it names.
// Lines are lineHeightFactor times the font size apart (a fixed line height, not a multiple of the
// font's own, much taller, line spacing), so a single line is exactly that tall and centres on an
// icon beside it. A lineHeight below 4 set on an instance is still read as a multiple of the
// font's line spacing.
//
// A label in a slot of fixed width (a navigation item, a segment, a button) sets `fit` and a
// width: it stays on one line, and a text too long for the slot in some language is drawn
// smaller, down to `minimumPixelSize` (three quarters of its size, at least 8 px), and elided
// beyond that, rather than running into its neighbours.
Text {
    id: root

    property string textStyle: "bodyMedium"
    property real lineHeightFactor: ZelvoTokens.lineHeight
    property bool fit: false
    readonly property var _style: ZelvoTokens.textStyles[textStyle] || ZelvoTokens.textStyles.bodyMedium

    color: _style.secondary ? ZelvoTokens.textSecondary : ZelvoTokens.textPrimary
    font.family: ZelvoTokens.fontFamily
    font.pixelSize: _style.size
    font.weight: _style.weight
    font.letterSpacing: _style.spacing
    lineHeight: Math.round(font.pixelSize * lineHeightFactor)
    lineHeightMode: lineHeight < 4 ? Text.ProportionalHeight : Text.FixedHeight
    wrapMode: fit ? Text.NoWrap : Text.Wrap
    textFormat: Text.PlainText
    fontSizeMode: fit ? Text.HorizontalFit : Text.FixedSize
    minimumPixelSize: Math.max(8, Math.floor(font.pixelSize * 0.75))
    elide: fit ? Text.ElideRight : Text.ElideNone
}
