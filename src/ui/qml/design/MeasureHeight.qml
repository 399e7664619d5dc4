import QtQuick
import Zelvonet

// A plain wrapper that reports the height of its content after the frame, each time it differs
// from the last reported one.
Item {
    id: root

    default property alias content: holder.data
    property real _reported: -1

    signal heightMeasured(real height)

    implicitHeight: holder.childrenRect.height
    implicitWidth: holder.childrenRect.width

    Item {
        id: holder
        width: root.width
        height: childrenRect.height
        onHeightChanged: Qt.callLater(root._report) // qmllint disable type
    }

    function _report() {
        if (holder.height !== _reported) {
            _reported = holder.height
            heightMeasured(holder.height)
        }
    }
    Component.onCompleted: Qt.callLater(_report) // qmllint disable type
}
