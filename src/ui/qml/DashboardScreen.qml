import QtQuick

// The dashboard: the Connect and Settings tabs arrive with the screens that fill them; until
// then an empty page on the app's background.
Item {
    id: root

    required property bool dark
}
