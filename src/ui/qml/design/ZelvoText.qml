import QtQuick
import Zelvonet

// Text in one of the theme's text styles; `secondary` styles use the secondary text colour.
Text {
    id: root

    property string textStyle: "bodyMedium"
    readonly property var _style: ZelvoTokens.textStyles[textStyle] || ZelvoTokens.textStyles.bodyMedium

    color: _style.secondary ? ZelvoTokens.textSecondary : ZelvoTokens.textPrimary
    font.family: ZelvoTokens.fontFamily
    font.pixelSize: _style.size
    font.weight: _style.weight
    font.letterSpacing: _style.spacing
    lineHeight: ZelvoTokens.lineHeight
    wrapMode: Text.Wrap
}
