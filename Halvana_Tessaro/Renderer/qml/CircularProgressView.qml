import QtQuick
import QtQuick.Shapes

// A ring: the track, and the progress from the top, clockwise.
Item {
    id: root
    property real progress: 0 // already clamped to 0...1
    property real size: 17
    property real lineWidth: 1.6
    property color foregroundColor: "white"
    property color backgroundColor: "gray"
    width: size
    height: size

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: root.backgroundColor
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: root.size / 2; centerY: root.size / 2
                radiusX: (root.size - root.lineWidth) / 2; radiusY: radiusX
                startAngle: 0; sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: root.progress > 0 ? root.foregroundColor : "transparent"
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.size / 2; centerY: root.size / 2
                radiusX: (root.size - root.lineWidth) / 2; radiusY: radiusX
                startAngle: -90; sweepAngle: 360 * root.progress
            }
        }
    }
}
