import QtQuick
import QtQuick.Shapes
import Tessaro.Renderer

// A progress ring with a value, or an endless spinner without one.
Item {
    id: root
    property HalvanaJSONPluginComponentModel item
    property real size: item ? item.size : 17
    width: size
    height: size

    CircularProgressView {
        objectName: "progressRing"
        visible: root.item && root.item.hasProgressValue
        size: root.size
        progress: root.item ? root.item.progressFraction : 0
        lineWidth: root.item ? root.item.ringLineWidth : 1.6
        foregroundColor: root.item ? root.item.componentColor : "white"
        backgroundColor: root.item ? root.item.progressTrackColor : "transparent"
    }

    Item {
        id: spinner
        objectName: "progressSpinner"
        anchors.fill: parent
        visible: root.item && !root.item.hasProgressValue
        property real angle: -90
        Timer {
            interval: 42
            repeat: true
            running: spinner.visible
            onTriggered: spinner.angle = root.item.spinnerRotation()
        }
        Shape {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: root.item ? root.item.spinnerTrackColor : "transparent"
                strokeWidth: 2.2
                fillColor: "transparent"
                capStyle: ShapePath.FlatCap
                PathAngleArc {
                    centerX: root.size / 2; centerY: root.size / 2
                    radiusX: (root.size - 2.2) / 2; radiusY: radiusX
                    startAngle: 0; sweepAngle: 360
                }
            }
            ShapePath {
                strokeColor: root.item ? root.item.componentColor : "transparent"
                strokeWidth: 2.2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: root.size / 2; centerY: root.size / 2
                    radiusX: (root.size - 2.2) / 2; radiusY: radiusX
                    startAngle: spinner.angle; sweepAngle: 360 * 0.28
                }
            }
        }
    }
}
