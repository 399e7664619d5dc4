import QtQuick

// Keeps the popups of a screen: each is made from its component the first time it is asked for
// and reused afterwards, so a screen costs nothing at start for the sheets and dialogs the user
// never opens. The popups are children of the shelf.
Item {
    id: root

    property var _made: ({})

    // The popup made from `component`, made now when it has not been made yet.
    function sheet(component) {
        const key = component.toString()
        if (!_made[key])
            _made[key] = component.createObject(root)
        return _made[key]
    }

    // The popup made from `component`, or null when it has not been asked for yet.
    function made(component) {
        return _made[component.toString()] ?? null
    }
}
