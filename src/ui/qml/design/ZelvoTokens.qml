pragma Singleton
import QtQuick

// The design tokens: colours, text styles, sizes and durations. The root sets `dark`, `accent`
// and `simple` before it builds the content, and re-creates the content when any of them
// changes, so every screen reads the tokens in effect.
QtObject {
    id: root

    // Set by the root view.
    property bool dark: true
    property string accent: "violet"
    property bool simple: false

    readonly property bool simpleDark: simple && dark

    readonly property var accentTable: ({
        violet: ["#7C3AED", "#A78BFA"],
        blue: ["#3B82F6", "#93C5FD"],
        rose: ["#EC4899", "#F9A8D4"],
        amber: ["#F59E0B", "#FBBF24"],
        cyan: ["#06B6D4", "#67E8F9"]
    })
    readonly property var accentOrder: ["violet", "blue", "rose", "amber", "cyan"]
    function accentColors(name) {
        return accentTable[name] !== undefined ? accentTable[name] : accentTable.violet
    }

    readonly property color accentStrong: accentColors(accent)[0]
    readonly property color accentLight: accentColors(accent)[1]

    function pick3(simpleDarkValue, darkValue, lightValue) {
        return simpleDark ? simpleDarkValue : (dark ? darkValue : lightValue)
    }
    function pick2(darkValue, lightValue) { return dark ? darkValue : lightValue }

    readonly property color background: pick3("#0A0A0C", "#201A3A", "#ECEAF3")
    readonly property color surface: pick3("#17171A", "#2A2248", "#FFFFFF")
    readonly property color surfaceLow: pick3("#111113", "#251E44", "#E3E0EC")
    readonly property color textPrimary: pick3("#F2F2F4", "#EDEAF7", "#1B1233")
    readonly property color textSecondary: pick3("#A6A6AD", "#A99FC6", "#574B73")
    readonly property color textFaint: pick3("#6E6E77", "#6E6592", "#8B7FAA")

    readonly property color hairline: pick2(Qt.rgba(1, 1, 1, 0.08), Qt.rgba(0, 0, 0, 0.09))
    readonly property color glassFill: pick2(Qt.rgba(1, 1, 1, 0.09), Qt.rgba(1, 1, 1, 0.70))
    readonly property real specularTop: pick2(0.06, 0.55)
    readonly property color pingGood: pick2("#2BE0A8", "#059669")
    readonly property color pingMed: pick2("#F6C453", "#D97706")
    readonly property color pingBad: pick2("#F87171", "#DC2626")
    readonly property color error: "#EF4444"
    readonly property color divider: pick2(Qt.rgba(1, 1, 1, 0.14), Qt.rgba(0, 0, 0, 0.09))
    readonly property color fieldFill: pick2(Qt.rgba(1, 1, 1, 0.05), Qt.rgba(0, 0, 0, 0.035))
    readonly property color hint: pick2("#6E6592", "#8B7FAA")
    readonly property color selection: Qt.rgba(accentLight.r, accentLight.g, accentLight.b, 0.30)
    readonly property color barrier: Qt.rgba(0, 0, 0, 0.55)
    // The colour at the top of the app's background (the aurora's tint on dark, the plain fill
    // otherwise), for surfaces that fade into it.
    readonly property color backgroundTop: dark && !simple ? blend(withAlpha(accentStrong, 0.20), background) : background

    // `top` drawn over `base` at the top colour's alpha: an opaque colour.
    function blend(top, base) {
        const a = top.a
        return Qt.rgba(top.r * a + base.r * (1 - a), top.g * a + base.g * (1 - a), top.b * a + base.b * (1 - a), 1)
    }
    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    // Text styles (size, weight, letter spacing); line height 1.3 throughout.
    readonly property string fontFamily: "Vazirmatn"
    readonly property real lineHeight: 1.3
    readonly property var textStyles: ({
        displayLarge: { size: 34, weight: 800, spacing: -0.5, secondary: false },
        displayMedium: { size: 28, weight: 800, spacing: -0.4, secondary: false },
        headlineMedium: { size: 22, weight: 700, spacing: 0, secondary: false },
        headlineSmall: { size: 19, weight: 700, spacing: 0, secondary: false },
        titleLarge: { size: 17, weight: 600, spacing: 0, secondary: false },
        titleMedium: { size: 15, weight: 600, spacing: 0, secondary: false },
        bodyLarge: { size: 15, weight: 400, spacing: 0, secondary: false },
        bodyMedium: { size: 14, weight: 400, spacing: 0, secondary: false },
        bodySmall: { size: 12, weight: 400, spacing: 0, secondary: true },
        labelLarge: { size: 15, weight: 600, spacing: 0, secondary: false },
        labelMedium: { size: 12, weight: 500, spacing: 0, secondary: true }
    })

    // Sizes.
    readonly property real radiusCard: 18
    readonly property real radiusToast: 22
    readonly property real radiusField: 12
    readonly property real hairlineWidth: 0.6
    readonly property real iconSize: 20
    readonly property real maxColumnWidth: 560
    readonly property real navItemWidth: 66
    readonly property real navItemHeight: 50
    readonly property real navInset: 6
    readonly property real navBottomGap: 12
    readonly property real navReserve: 146
    readonly property real toastLift: 96
    // Scrolling: a wheel notch moves the system's wheel lines (three by default) of this many
    // pixels (a list moves by its rows instead); scroll bars are this thick.
    readonly property real wheelLine: 20
    readonly property real scrollBarWidth: 6

    // Durations (ms).
    readonly property int durationPress: 180
    readonly property int durationTheme: 200
    readonly property int durationToast: 260
    readonly property int durationGate: 340
    readonly property int durationSlide: 340
    readonly property int durationSquash: 440
    readonly property int durationToastShown: 1700
}
