import QtQuick
import Zelvonet

// A choice chip: a short label on a rounded glass fill, or on the accent at 22 % with an accent
// border and bold accent text when selected. A click, Space or Enter picks it.
Item {
    id: root

    required property string text
    property bool selected: false
    // The border: the light accent on dark glass, the strong one on the light theme.
    readonly property color _accent: ZelvoTokens.dark ? ZelvoTokens.accentLight : ZelvoTokens.accentStrong
    // The selected label, on the strong accent at 22 % over the card.
    readonly property color _selectedText: ZelvoTokens.accentTextOn(ZelvoTokens.tintOver(ZelvoTokens.accentStrong, 0.22, ZelvoTokens.cardBase), false)

    signal clicked()

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 14
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: root.clicked()
    activeFocusOnTab: true
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.selected ? ZelvoTokens.withAlpha(ZelvoTokens.accentStrong, 0.22) : ZelvoTokens.glassFill
        border.width: root.selected ? 1 : ZelvoTokens.hairlineWidth
        border.color: root.selected ? root._accent : ZelvoTokens.hairline
        Behavior on color { ColorAnimation { duration: ZelvoTokens.durationPress } }
        Behavior on border.color { ColorAnimation { duration: ZelvoTokens.durationPress } }
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(1, 1, 1, tap.pressed ? 0.08 : 0.05)
        visible: tap.pressed || hover.hovered
    }
    FocusRing { radius: 14 }

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        color: root.selected ? root._selectedText : ZelvoTokens.textPrimary
        font.family: ZelvoTokens.fontFamily
        font.pixelSize: 12
        font.weight: root.selected ? 800 : 600
        lineHeight: Math.round(font.pixelSize * ZelvoTokens.lineHeight)
        lineHeightMode: Text.FixedHeight
        Behavior on color { ColorAnimation { duration: ZelvoTokens.durationPress } }
    }

    TapHandler { id: tap; gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: root.clicked() }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
}
