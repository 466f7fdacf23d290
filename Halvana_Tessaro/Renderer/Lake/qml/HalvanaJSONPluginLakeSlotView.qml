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
            case HalvanaJSONPluginLakeTypes.LakeSlotKind.image: return "HalvanaJSONPluginLakeImage.qml"
            case HalvanaJSONPluginLakeTypes.LakeSlotKind.plainButton: return "HalvanaJSONPluginLakePlainButton.qml"
            case HalvanaJSONPluginLakeTypes.LakeSlotKind.statusFaceButton: return "HalvanaJSONPluginLakeCircleButton.qml"
            case HalvanaJSONPluginLakeTypes.LakeSlotKind.ringButton: return "HalvanaJSONPluginLakeRingButton.qml"
            case HalvanaJSONPluginLakeTypes.LakeSlotKind.progress: return "HalvanaJSONPluginLakeProgressRing.qml"
            case HalvanaJSONPluginLakeTypes.LakeSlotKind.status: return "HalvanaJSONPluginLakeStatus.qml"
            default: return ""
            }
        }
    }
}
