pragma ComponentBehavior: Bound
import QtQuick
import Zelvonet

// The tab strip over the connect screen's pages: a horizontally scrollable band of label pills
// with an underline that follows the pages' position continuously, also during a swipe. The
// strip never changes the page itself: a tap emits `tabClicked(index)`. Its order is left to
// right in every language, like the pages.
Item {
    id: root

    property var labels: []
    property int currentIndex: 0
    // The pages' position: fractional during a swipe, equal to currentIndex at rest.
    property real position: currentIndex

    signal tabClicked(int index)

    // Measured pill widths W[i] and left edges L[i]; measured only when the labels, the
    // language direction or the font change.
    property var widths: []
    property var lefts: []
    readonly property bool measured: widths.length > 0 && !!labels && widths.length === labels.length
    readonly property real contentWidth: measured ? lefts[lefts.length - 1] + widths[widths.length - 1] + 12 : 0

    function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)) }

    // The underline between the pills i and j = i + 1, f of the way to j.
    readonly property int _i: measured ? clamp(Math.floor(position), 0, widths.length - 1) : 0
    readonly property int _j: measured ? clamp(_i + 1, 0, widths.length - 1) : 0
    readonly property real _f: clamp(position - _i, 0, 1)
    readonly property real _w: measured ? widths[_i] + (widths[_j] - widths[_i]) * _f : 0
    readonly property real underlineWidth: 0.55 * _w
    readonly property real underlineX: measured ? lefts[_i] + (lefts[_j] - lefts[_i]) * _f + (_w - underlineWidth) / 2 : 0
    readonly property real scrollX: band.contentX

    implicitHeight: 42
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    property var _measuredLabels: []
    property bool _measuredRtl: false

    function _sameLabels(a, b) {
        if (a.length !== b.length)
            return false
        for (let i = 0; i < a.length; ++i)
            if (a[i] !== b[i])
                return false
        return true
    }

    function measure() {
        const list = labels || []
        const w = []
        const l = []
        for (let i = 0; i < list.length; ++i) {
            metrics.text = list[i]
            w.push(metrics.advanceWidth + 28)
            l.push(i === 0 ? 12 : l[i - 1] + w[i - 1] + 6)
        }
        _measuredLabels = list.slice()
        _measuredRtl = Tr.rtl
        widths = w
        lefts = l
        Qt.callLater(ensureCurrentVisible)
    }

    function measureIfChanged() {
        const list = labels || []
        if (!_sameLabels(list, _measuredLabels) || _measuredRtl !== Tr.rtl || widths.length !== list.length)
            measure()
    }

    // Scrolls so that the current pill is centred, as far as the band allows.
    function ensureCurrentVisible() {
        if (!measured || currentIndex < 0 || currentIndex >= widths.length || band.width <= 0)
            return
        const maxX = Math.max(0, band.contentWidth - band.width)
        const target = clamp(lefts[currentIndex] + widths[currentIndex] / 2 - band.width / 2, 0, maxX)
        if (scrollAnimation.running ? scrollAnimation.to === target : Math.abs(band.contentX - target) < 0.5)
            return
        scrollAnimation.stop()
        scrollAnimation.to = target
        scrollAnimation.start()
    }

    function select(index) {
        ZelvoHaptics.selection()
        tabClicked(index)
    }

    Component.onCompleted: measure()
    onLabelsChanged: measureIfChanged()
    onPositionChanged: ensureCurrentVisible()
    onCurrentIndexChanged: ensureCurrentVisible()

    Connections {
        target: Tr
        function onRtlChanged() { root.measureIfChanged() }
    }

    TextMetrics {
        id: metrics
        font.family: ZelvoTokens.fontFamily
        font.pixelSize: 13
        font.weight: 700
        font.letterSpacing: 0.05
        onFontChanged: if (root.widths.length > 0) root.measure()
    }

    NumberAnimation {
        id: scrollAnimation
        target: band
        property: "contentX"
        duration: 240
        easing.type: Easing.OutCubic
    }

    Flickable {
        id: band
        anchors.fill: parent
        visible: root.measured
        contentWidth: root.contentWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.DragAndOvershootBounds
        interactive: contentWidth > width
        // Labels scrolled aside stay inside the strip, also in a window wider than the column.
        clip: true
        // A sideways wheel or touchpad swipe moves the labels; an up or down one scrolls the list.
        WheelScroll { flickable: band; orientation: Qt.Horizontal }
        onWidthChanged: root.ensureCurrentVisible()

        Repeater {
            model: root.measured ? root.labels : []

            Item {
                id: pill
                required property int index
                required property string modelData
                readonly property bool current: index === root.currentIndex

                objectName: "tabPill" + index
                x: root.lefts[index] ?? 0
                width: root.widths[index] ?? 0
                height: 38
                activeFocusOnTab: true
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData
                Accessible.selectable: true
                Accessible.selected: current
                Accessible.onPressAction: root.select(index)
                Keys.onSpacePressed: root.select(index)
                Keys.onReturnPressed: root.select(index)
                Keys.onEnterPressed: root.select(index)

                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: tap.pressed ? ZelvoTokens.withAlpha(ZelvoTokens.accentStrong, 0.12)
                                       : hover.hovered ? ZelvoTokens.withAlpha(ZelvoTokens.textPrimary, 0.05)
                                                       : "transparent"
                    border.width: pill.activeFocus ? 1.4 : 0
                    border.color: ZelvoTokens.accentLight
                }

                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: pill.modelData
                    color: pill.current ? ZelvoTokens.textPrimary : ZelvoTokens.textSecondary
                    font.family: ZelvoTokens.fontFamily
                    font.pixelSize: 13
                    font.weight: pill.current ? 700 : 500
                    font.letterSpacing: 0.05
                    maximumLineCount: 1
                    wrapMode: Text.NoWrap
                }

                TapHandler {
                    // Takes the press, so nothing underneath reacts to the same click.
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    id: tap
                    onTapped: root.select(pill.index)
                }
                HoverHandler {
                    id: hover
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }

        Rectangle {
            objectName: "tabUnderline"
            x: root.underlineX
            y: band.height - 1 - 3
            width: root.underlineWidth
            height: 3
            radius: 2
            color: ZelvoTokens.accentStrong
        }
    }
}
