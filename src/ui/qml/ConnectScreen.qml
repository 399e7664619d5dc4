import QtQuick
import Zelvonet

// The Connect tab. Its screen (hero, power control, config lists) is built next; until then an
// empty page on the app's background.
Item {
    id: root
}
