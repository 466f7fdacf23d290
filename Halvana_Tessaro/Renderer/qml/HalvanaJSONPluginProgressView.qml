import QtQuick
import QtQuick.Shapes
import Tessaro.Renderer

// A progress ring with a value, or an endless spinner without one.
Item {
    id: root
    required property HalvanaJSONPluginComponentModel item
    property real size: item.size
    readonly property halvanaJSONPluginProgressFace face: item.progress
    width: size
    height: size

    CircularProgressView {
        objectName: "progressRing"
        visible: root.face.hasValue
        size: root.size
        progress: root.face.fraction
        lineWidth: root.face.lineWidth
        foregroundColor: root.face.color
        backgroundColor: root.face.trackColor
    }

    Item {
        id: spinner
        objectName: "progressSpinner"
        anchors.fill: parent
        visible: !root.face.hasValue
        property real angle: -90
        Timer {
            interval: root.face.spinnerTickMilliseconds
            repeat: true
            running: spinner.visible
            onTriggered: spinner.angle = root.item.spinnerRotation()
        }
        Shape {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: root.face.spinnerTrackColor
                strokeWidth: root.face.spinnerLineWidth
                fillColor: "transparent"
                capStyle: ShapePath.FlatCap
                PathAngleArc {
                    centerX: root.size / 2; centerY: root.size / 2
                    radiusX: (root.size - root.face.spinnerLineWidth) / 2; radiusY: radiusX
                    startAngle: 0; sweepAngle: 360
                }
            }
            ShapePath {
                strokeColor: root.face.color
                strokeWidth: root.face.spinnerLineWidth
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: root.size / 2; centerY: root.size / 2
                    radiusX: (root.size - root.face.spinnerLineWidth) / 2; radiusY: radiusX
                    startAngle: spinner.angle; sweepAngle: root.face.spinnerArcDegrees
                }
            }
        }
    }
}
