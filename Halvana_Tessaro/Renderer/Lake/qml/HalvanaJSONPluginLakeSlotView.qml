import QtQuick
import Tessaro.Renderer

// The small square items of a lake: header slots, images, statuses, circle
// and plain buttons, progress rings. A button's release is the node's action.
Item {
    id: root
    objectName: "lakeSlot"
    required property HalvanaJSONPluginLakeNode node
    implicitWidth: node.slot.side
    implicitHeight: node.slot.side

    HalvanaJSONPluginLakeViewLoader {
        anchors.fill: parent
        node: root.node
        view: HalvanaJSONPluginLakeViews.slotView(root.node.slotKind)
    }
}
