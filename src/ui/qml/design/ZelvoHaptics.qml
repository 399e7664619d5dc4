pragma Singleton
import QtQuick

// Haptic feedback; the desktop has none, so both calls do nothing.
QtObject {
    function medium() {}
    function selection() {}
}
