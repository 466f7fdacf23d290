pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tessaro.Renderer

RowLayout {
    id: root
    objectName: "lakeHStack"
    required property HalvanaJSONPluginLakeNode node
    spacing: node.layout.spacing
    Repeater {
        model: root.node.children
        delegate: HalvanaJSONPluginLakeNodeLoader { layoutAlignment: root.node.layout.rowAlignment }
    }
}
