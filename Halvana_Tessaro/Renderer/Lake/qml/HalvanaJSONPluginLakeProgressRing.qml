import QtQuick
import Tessaro.Renderer

HalvanaJSONPluginProgressView {
    id: root
    required property HalvanaJSONPluginLakeNode node
    readonly property real side: node.slot.side
    width: side
    height: side
    item: root.node.leaf
    size: root.side
}
