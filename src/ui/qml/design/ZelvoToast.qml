pragma Singleton
import QtQuick

// Transient feedback: ZelvoToast.show(message, icon, duration) shows one toast above the
// navigation bar (a check-in-circle for 1700 ms by default). Without a layer it does nothing.
QtObject {
    property Item layer: null

    function show(message, icon, duration) {
        if (!layer)
            return null
        return layer.show(message, icon, duration)
    }
}
