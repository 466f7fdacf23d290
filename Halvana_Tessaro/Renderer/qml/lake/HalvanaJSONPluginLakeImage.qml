import QtQuick
import Tessaro.Renderer

Item {
    id: root
    required property HalvanaJSONPluginLakeNode node
    readonly property real side: node.slotSide
    width: side
    height: side
    objectName: "lakeImage"
    Image {
        objectName: "lakeImageSymbol"
        visible: !root.node.imageIsBitmap
        anchors.centerIn: parent
        width: root.node.symbolSize
        height: width
        sourceSize.width: Math.ceil(width * 2)
        sourceSize.height: Math.ceil(height * 2)
        source: visible ? root.node.symbolUrl : ""
    }
    HalvanaJSONPluginLakeRoundedImage {
        objectName: "lakeImageBitmap"
        visible: root.node.imageIsBitmap
        anchors.fill: parent
        source: visible ? root.node.imageUrl : ""
        fills: root.node.imageFills
        cornerRadius: root.node.imageCornerRadius
    }
}
