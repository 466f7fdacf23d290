import QtQuick
import Tessaro.Renderer

HalvanaJSONPluginPlainButton {
    id: root
    required property HalvanaJSONPluginLakeNode node
    readonly property real side: node.slot.side
    width: side
    height: side
    objectName: "lakePlainButton"
    item: root.node.leaf
    size: root.side
    onActivated: root.node.activate()
}
