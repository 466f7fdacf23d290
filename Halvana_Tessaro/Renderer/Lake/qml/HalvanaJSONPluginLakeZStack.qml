pragma ComponentBehavior: Bound
import QtQuick
import Tessaro.Renderer

// Children on top of each other, placed by the stack's alignment.
Item {
    id: root
    objectName: "lakeZStack"
    required property HalvanaJSONPluginLakeNode node
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
    Repeater {
        model: root.node.children
        delegate: HalvanaJSONPluginLakeViewLoader {
            required property HalvanaJSONPluginLakeNode modelData
            x: (root.width - width) * root.node.layout.horizontalBias
            y: (root.height - height) * root.node.layout.verticalBias
            node: modelData
            view: HalvanaJSONPluginLakeViews.node
        }
    }
}
