import QtQuick

// A fault the lint test must report: a delegate with required properties reads an id of the
// component around it, which only a bound component may rely on.
Item {
    id: root
    property int step: 10

    Repeater {
        model: 2
        Item {
            required property int index
            x: root.step * index
        }
    }
}
