import QtQuick
import Tessaro.Renderer

Item {
    objectName: "lakeSpacer"
    required property HalvanaJSONPluginLakeNode node
    implicitWidth: Math.max(0, node.layout.spacerLength)
    implicitHeight: Math.max(0, node.layout.spacerLength)
}
