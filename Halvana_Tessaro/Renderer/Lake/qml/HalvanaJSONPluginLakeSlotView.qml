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

    HalvanaJSONPluginLakeFileLoader {
        anchors.fill: parent
        node: root.node
        file: {
            switch (root.node.slotKind) {
            case HalvanaJSONPluginLakeNode.SlotImage: return "HalvanaJSONPluginLakeImage.qml"
            case HalvanaJSONPluginLakeNode.SlotPlainButton: return "HalvanaJSONPluginLakePlainButton.qml"
            case HalvanaJSONPluginLakeNode.SlotStatusFaceButton: return "HalvanaJSONPluginLakeCircleButton.qml"
            case HalvanaJSONPluginLakeNode.SlotRingButton: return "HalvanaJSONPluginLakeRingButton.qml"
            case HalvanaJSONPluginLakeNode.SlotProgress: return "HalvanaJSONPluginLakeProgressRing.qml"
            case HalvanaJSONPluginLakeNode.SlotStatus: return "HalvanaJSONPluginLakeStatus.qml"
            default: return ""
            }
        }
    }
}
