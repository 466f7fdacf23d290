pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tessaro.Renderer

ColumnLayout {
    id: root
    objectName: "lakeVStack"
    required property HalvanaJSONPluginLakeNode node
    spacing: node.layout.spacing
    Repeater {
        model: root.node.children
        delegate: HalvanaJSONPluginLakeNodeLoader { layoutAlignment: root.node.layout.columnAlignment }
    }
}
