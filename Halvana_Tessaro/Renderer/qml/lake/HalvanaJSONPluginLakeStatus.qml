import QtQuick
import Tessaro.Renderer

HalvanaJSONPluginStatusCircle {
    id: root
    required property HalvanaJSONPluginLakeNode node
    readonly property real side: node.slotSide
    width: side
    height: side
    item: root.node.leaf
    size: root.side
}
