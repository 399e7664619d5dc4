import QtQuick
import Zelvonet
import "Collapse.js" as Collapse

// The top of the connect screen: the power orb, the status text, the selected config's name
// and, while connected, the traffic counters. As the header collapses the orb becomes a pill
// and the rest fades, rises and shrinks away.
Item {
    id: root

    property ConnectView view: App.connect
    property real collapse: 0      // the header's collapse fraction
    property real pull: 0          // the orb's pull progress, 0..1.5
    readonly property real e: Collapse.easeInCubic(Collapse.clamp(collapse / 0.7, 0, 1))
    readonly property alias orb: orb
    // 0 hidden .. 1 shown: the counter card's entrance and exit.
    property real cardT: 0
    Component.onCompleted: cardT = view.connected ? 1 : 0

    signal orbTapped()

    function tokenColor(name) {
        return name === "textSecondary" ? ZelvoTokens.textSecondary : name
    }

    implicitHeight: column.implicitHeight


    NumberAnimation {
        id: cardAnimation
        target: root
        property: "cardT"
        duration: 420
    }
    Connections {
        target: root.view
        function onRuntimeChanged() {
            const to = root.view.connected ? 1 : 0
            if (to === root.cardT && !cardAnimation.running)
                return
            if (cardAnimation.running && cardAnimation.to === to)
                return
            cardAnimation.stop()
            cardAnimation.from = root.cardT
            cardAnimation.to = to
            cardAnimation.easing.type = to === 1 ? Easing.OutBack : Easing.InCubic
            cardAnimation.start()
        }
    }

    Column {
        id: column
        width: parent.width
        topPadding: Collapse.lerp(12, 6, Collapse.clamp(root.collapse, 0, 1))
        bottomPadding: topPadding

        PowerOrb {
            id: orb
            objectName: "powerOrb"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 140
            vpnState: root.view.status
            pull: root.pull
            collapse: root.collapse
            collapsedWidth: 200
            collapsedHeight: 40
            label: root.view.pillLabel
            onTapped: root.orbTapped()
        }

        Item {
            id: block
            objectName: "statusBlock"
            x: 16
            width: parent.width - 32
            height: details.implicitHeight * (1 - root.e)
            opacity: 1 - root.e
            visible: opacity > 0.01

            Column {
                id: details
                width: parent.width
                y: -14 * root.e

                Item { width: 1; height: 10 }
                FadeText {
                    objectName: "statusText"
                    width: parent.width
                    height: 26
                    text: root.view.statusText
                    pixelSize: 18
                    weight: 700
                    // The status colours are made to read on the top of the page.
                    color: ZelvoTokens.textOn(root.tokenColor(root.view.statusColor), ZelvoTokens.backgroundTop, true)
                    Behavior on color { ColorAnimation { duration: 420 } }
                }
                FadeText {
                    objectName: "remarkText"
                    width: parent.width
                    height: 21
                    text: root.view.selectedRemark
                    pixelSize: 13
                    color: ZelvoTokens.textSecondary
                    duration: 340
                    slide: 0.5
                }
                Item {
                    width: parent.width
                    height: (62 + 10) * Math.max(0, root.cardT)
                    visible: root.cardT > 0.001
                    CounterCard {
                        objectName: "counterCard"
                        y: 10 + (1 - root.cardT) * 0.35 * height
                        width: parent.width
                        opacity: Math.max(0, Math.min(1, root.cardT))
                        downloadTotal: root.view.downloadTotal
                        downloadSpeed: root.view.downloadSpeed
                        uploadTotal: root.view.uploadTotal
                        uploadSpeed: root.view.uploadSpeed
                    }
                }
            }
        }
    }
}
