import QtQuick
import Tessaro.Renderer

Item {
    id: root
    required property HalvanaJSONPluginLakeNode node
    readonly property real side: node.slot.side
    width: side
    height: side
    objectName: "lakeImage"
    Image {
        objectName: "lakeImageSymbol"
        visible: !root.node.image.isBitmap
        anchors.centerIn: parent
        width: root.node.slot.symbolSize
        height: width
        sourceSize.width: Math.ceil(width * 2)
        sourceSize.height: Math.ceil(height * 2)
        // The node may go first when a lake view is dropped.
        source: visible && root.node ? root.node.slot.symbolUrl : ""
    }
    HalvanaJSONPluginLakeRoundedImage {
        objectName: "lakeImageBitmap"
        visible: root.node.image.isBitmap
        anchors.fill: parent
        source: visible ? root.node.image.url : ""
        fills: root.node.image.fills
        cornerRadius: root.node.image.cornerRadius
    }
}
