import QtQuick
import Zelvonet

// The label over a section of the config form: 11 px, bold, in the secondary colour.
Text {
    width: parent ? parent.width : implicitWidth
    horizontalAlignment: Text.AlignLeft // the start: the right in a mirrored layout
    textFormat: Text.PlainText
    color: ZelvoTokens.textSecondary
    font.family: ZelvoTokens.fontFamily
    font.pixelSize: 11
    font.weight: 700
    lineHeight: Math.round(font.pixelSize * ZelvoTokens.lineHeight)
    lineHeightMode: Text.FixedHeight
}
