import QtQuick
import Tessaro.Renderer

// A plug-in's sneak peek in the three-slot layout of its geometry.
Item {
    id: root
    objectName: "sneakPeekView"
    required property HalvanaJSONPluginActivity activity
    readonly property alias model: sneak
    width: sneak.width
    height: sneak.height

    HalvanaJSONPluginSneakPeekModel {
        id: sneak
        activity: root.activity
    }

    Item {
        anchors.fill: parent
        opacity: sneak.contentOpacity

        HalvanaJSONPluginSneakPeekComponentView {
            objectName: "sneakPeekLeft"
            x: sneak.leftFrame.x; y: sneak.leftFrame.y
            width: sneak.leftFrame.width; height: sneak.leftFrame.height
            item: sneak.left
            slotWidth: sneak.leftSlotWidth
        }
        HalvanaJSONPluginSneakPeekCenterView {
            objectName: "sneakPeekCenter"
            x: sneak.centerFrame.x; y: sneak.centerFrame.y
            width: sneak.centerFrame.width; height: sneak.centerFrame.height
            item: sneak.center
            slotWidth: sneak.centerSlotWidth
        }
        HalvanaJSONPluginSneakPeekComponentView {
            objectName: "sneakPeekRight"
            x: sneak.rightFrame.x; y: sneak.rightFrame.y
            width: sneak.rightFrame.width; height: sneak.rightFrame.height
            item: sneak.right
            slotWidth: sneak.rightSlotWidth
        }
    }
}
