import QtQuick
import QtQuick.Shapes
import Tessaro.Motion
import Tessaro.Renderer

HalvanaJSONPluginPressEffect {
    id: root
    required property HalvanaJSONPluginLakeNode node
    readonly property real side: node.slot.side
    width: side
    height: side
    objectName: "lakeRingButton"
    hasHalo: true
    haloWidth: root.node.slot.haloSize
    haloHeight: root.node.slot.haloSize
    circularHitArea: true
    helpText: root.node.slot.helpText
    onActivated: root.node.activate()
    Item {
        id: ring
        anchors.fill: parent
        readonly property real lw: root.node.ring.lineWidth
        readonly property real r: (root.side - lw) / 2
        readonly property real targetFraction: root.node.ring.fraction
        readonly property real fraction: shownFraction.value
        TessaroAnimatedReal { id: shownFraction }
        Component.onCompleted: shownFraction.value = targetFraction
        onTargetFractionChanged: shownFraction.animateTo(targetFraction, TessaroViewAnimations.lakeProgressRing)
        Shape {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: root.node.ring.trackColor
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
                strokeColor: root.node.ring.color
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
            width: root.node.slot.symbolSize
            height: width
            sourceSize.width: Math.ceil(width * 2)
            sourceSize.height: Math.ceil(height * 2)
            source: root.node.slot.symbolUrl
        }
    }
}
