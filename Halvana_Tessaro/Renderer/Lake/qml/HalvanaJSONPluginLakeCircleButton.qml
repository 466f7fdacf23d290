import QtQuick
import Tessaro.Renderer

HalvanaJSONPluginPressEffect {
    id: root
    required property HalvanaJSONPluginLakeNode node
    readonly property real side: node.slot.side
    width: side
    height: side
    objectName: "lakeCircleButton"
    hasHalo: true
    haloWidth: root.node.slot.haloSize
    haloHeight: root.node.slot.haloSize
    circularHitArea: true
    helpText: root.node.slot.helpText
    onActivated: root.node.activate()
    HalvanaJSONPluginStatusCircle {
        item: root.node.leaf
        size: root.side
    }
}
