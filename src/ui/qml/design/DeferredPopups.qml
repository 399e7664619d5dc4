import QtQuick
import QtQuick.Window

// The popups of a screen, kept out of its first frame: `source` is a document whose root is a
// PopupShelf holding a Component per popup. The document is compiled on the QML loader's thread
// once the window has shown its next frame, and made on first use. `use(fn)` calls fn with the
// shelf: at once when it is ready, otherwise as soon as it is (a tap that comes before the
// document is compiled opens its popup a moment later).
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
        _load(Component.PreferSynchronous)
        _settle()
    }

    function _load(mode) {
        if (_component)
            return
        _component = Qt.createComponent(source, mode)
        if (_component.status === Component.Loading)
            _component.statusChanged.connect(_settle)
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

    Connections {
        target: root.Window.window
        enabled: root._component === null
        function onFrameSwapped() { root._load(Component.Asynchronous) }
    }
}
