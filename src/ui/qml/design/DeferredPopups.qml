import QtQuick

// The popups of a screen, kept out of its start: `source` is a document whose root is a
// PopupShelf holding a Component per popup. The document is compiled, and the shelf made, when a
// popup is first asked for: `use(fn)` calls fn with the shelf, at once when it is made, otherwise
// as soon as it is. Popups the user never opens cost neither the compiler's time nor the memory
// of their compiled types; the first one waits for the compiler, a few milliseconds (the
// documents come compiled ahead of time, in the program).
Item {
    id: root

    required property url source
    // Set on the shelf when it is made.
    property var properties: ({})

    property var _component: null
    property var _shelf: null
    property var _waiting: []

    // The shelf once made, or null.
    function made() {
        return _shelf
    }

    function use(fn) {
        if (_shelf) {
            fn(_shelf)
            return
        }
        _waiting.push(fn)
        if (!_component) {
            _component = Qt.createComponent(source, Component.PreferSynchronous)
            if (_component.status === Component.Loading)
                _component.statusChanged.connect(_settle)
        }
        _settle()
    }

    function _settle() {
        if (!_component || _component.status === Component.Loading)
            return
        if (_component.status === Component.Error) {
            console.warn(_component.errorString())
            _waiting = []
            return
        }
        if (_waiting.length === 0)
            return
        if (!_shelf)
            _shelf = _component.createObject(root, properties)
        const waiting = _waiting
        _waiting = []
        for (const fn of waiting)
            fn(_shelf)
    }
}
