import QtQuick
import Tessaro.Renderer

HalvanaJSONPluginPressEffect {
    id: root
    required property HalvanaJSONPluginLakeNode node
    readonly property real side: node.slotSide
    width: side
    height: side
    objectName: "lakeCircleButton"
    hasHalo: true
    haloWidth: root.node.haloSize
    haloHeight: root.node.haloSize
    circularHitArea: true
    helpText: root.node.helpText
    onActivated: root.node.activate()
    HalvanaJSONPluginStatusCircle {
        item: root.node.leaf
        size: root.side
    }
}
