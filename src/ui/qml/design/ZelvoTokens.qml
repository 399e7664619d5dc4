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

    // The opaque colour of a tint: `c` at `alpha` over `base` (a badge's fill, a selected row).
    function tintOver(c, alpha, base) { return blend(withAlpha(c, alpha), base) }
    // What a glass card, and so a list row or a sheet, is filled with.
    readonly property color cardBase: blend(glassFill, background)
    // A selected list row: the strong accent at 14 % over the card.
    readonly property color rowSelected: tintOver(accentStrong, 0.14, cardBase)
    // Red text (a destructive action, an error) on a card or a sheet.
    readonly property color errorText: textOn(error, cardBase, false)

    // Relative luminance of a colour (WCAG 2), alpha ignored.
    function luminance(c) {
        function channel(v) { return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
    }
    // The contrast ratio of two colours, 1 to 21.
    function contrast(a, b) {
        const la = luminance(a)
        const lb = luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    // The colour to draw text of colour `c` in on the opaque colour `behind`: `c` itself when
    // it reads at 4.5:1 (3:1 when `large`, bold text of 14 px and more), otherwise the nearest
    // shade of its hue and saturation that does, darker on a light background and lighter on a
    // dark one. Fills keep their own colours; only the text moves.
    function textOn(c, behind, large) {
        const need = large ? 3 : 4.5
        const base = behind.a < 1 ? blend(behind, background) : behind
        const key = c + "|" + base + "|" + need
        const known = _textShades[key]
        if (known !== undefined)
            return Qt.color(known)
        let shown = c
        if (contrast(c, base) < need) {
            const darker = contrast(Qt.rgba(0, 0, 0, 1), base) >= contrast(Qt.rgba(1, 1, 1, 1), base)
            const hue = Math.max(0, c.hslHue)
            const shade = l => Qt.hsla(hue, c.hslSaturation, l, c.a)
            // The lightness nearest the colour's own that reaches the ratio.
            let near = c.hslLightness
            let far = darker ? 0 : 1
            for (let i = 0; i < 16; ++i) {
                const mid = (near + far) / 2
                if (contrast(shade(mid), base) >= need)
                    far = mid
                else
                    near = mid
            }
            shown = shade(far)
        }
        _textShades[key] = shown.toString()   // the text form: a colour value does not outlive its caller
        return shown
    }
    // Text in the accent on `behind`: the light accent on the dark themes, the strong one on the
    // light theme, each made to read (textOn).
    function accentTextOn(behind, large) { return textOn(dark ? accentLight : accentStrong, behind, large) }
    // Computed shades by colour, background and ratio; the inputs are few (tokens and badge
    // colours), so the table stays small.
    property var _textShades: ({})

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
    // Room that clipped, scrolling content keeps around its controls, so that a focus ring
    // (2 px outside its control, 2 px wide) at the content's edge is not cut off.
    readonly property real focusRoom: 6

    // Durations (ms).
    readonly property int durationPress: 180
    readonly property int durationTheme: 200
    readonly property int durationToast: 260
    readonly property int durationGate: 340
    readonly property int durationSlide: 340
    readonly property int durationSquash: 440
    readonly property int durationToastShown: 1700
    // An error the user must read and act on stays longer.
    readonly property int durationToastError: 3200
}
