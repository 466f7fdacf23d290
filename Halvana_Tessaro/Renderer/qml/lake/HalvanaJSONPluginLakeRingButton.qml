import QtQuick
import QtQuick.Shapes
import Tessaro.Renderer

HalvanaJSONPluginPressEffect {
    id: root
    required property HalvanaJSONPluginLakeNode node
    readonly property real side: node.slotSide
    width: side
    height: side
    objectName: "lakeRingButton"
    hasHalo: true
    haloWidth: root.node.haloSize
    haloHeight: root.node.haloSize
    circularHitArea: true
    helpText: root.node.helpText
    onActivated: root.node.activate()
    Item {
        id: ring
        anchors.fill: parent
        readonly property real lw: root.node.ringLineWidth
        readonly property real r: (root.side - lw) / 2
        property real fraction: root.node.ringFraction
        Behavior on fraction { SpringAnimation { spring: 4; damping: 1; epsilon: 0.002 } }
        Shape {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: root.node.ringTrackColor
                strokeWidth: ring.lw
                fillColor: "transparent"
                capStyle: ShapePath.FlatCap
                PathAngleArc {
                    centerX: root.side / 2; centerY: root.side / 2
                    radiusX: ring.r; radiusY: ring.r
                    startAngle: 0; sweepAngle: 360
                }
            }
            ShapePath {
                strokeColor: root.node.ringColor
                strokeWidth: ring.fraction > 0 ? ring.lw : 0
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: root.side / 2; centerY: root.side / 2
                    radiusX: ring.r; radiusY: ring.r
                    startAngle: -90; sweepAngle: 360 * ring.fraction
                }
            }
        }
        Image {
            objectName: "lakeRingSymbol"
            anchors.centerIn: parent
            width: root.node.symbolSize
            height: width
            sourceSize.width: Math.ceil(width * 2)
            sourceSize.height: Math.ceil(height * 2)
            source: root.node.symbolUrl
        }
    }
}
