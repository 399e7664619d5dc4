import QtQuick

// The glass-effect scope: `reduce` asks the glass surfaces inside for their plain, opaque form.
// reduceOf(item) is the `reduce` of the nearest scope above the item, false without one.
Item {
    id: root

    property bool reduce: true
    readonly property bool isGlassConfig: true

    function reduceOf(item) {
        for (let p = item; p; p = p.parent) {
            if (p.isGlassConfig === true)
                return p.reduce
        }
        return false
    }
}
