import QtQuick
import QtQuick.Shapes

// The brand mark: a rounded shell with a stylised "Z" path, drawn in the accent gradient.
Item {
    id: root

    required property real size
    required property bool dark

    width: size
    height: size

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeWidth: 0
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0; x2: root.size; y2: root.size
                GradientStop { position: 0; color: "#8B5CF6" }
                GradientStop { position: 1; color: "#22D3EE" }
            }
            // A rounded hexagonal shell.
            startX: root.size * 0.5; startY: root.size * 0.04
            PathQuad { x: root.size * 0.92; y: root.size * 0.28; controlX: root.size * 0.88; controlY: root.size * 0.16 }
            PathLine { x: root.size * 0.92; y: root.size * 0.72 }
            PathQuad { x: root.size * 0.5; y: root.size * 0.96; controlX: root.size * 0.88; controlY: root.size * 0.84 }
            PathQuad { x: root.size * 0.08; y: root.size * 0.72; controlX: root.size * 0.12; controlY: root.size * 0.84 }
            PathLine { x: root.size * 0.08; y: root.size * 0.28 }
            PathQuad { x: root.size * 0.5; y: root.size * 0.04; controlX: root.size * 0.12; controlY: root.size * 0.16 }
        }

        ShapePath {
            strokeColor: root.dark ? "#0B1020" : "#FFFFFF"
            strokeWidth: root.size * 0.085
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: root.size * 0.32; startY: root.size * 0.34
            PathLine { x: root.size * 0.68; y: root.size * 0.34 }
            PathLine { x: root.size * 0.32; y: root.size * 0.66 }
            PathLine { x: root.size * 0.68; y: root.size * 0.66 }
        }
    }
}
