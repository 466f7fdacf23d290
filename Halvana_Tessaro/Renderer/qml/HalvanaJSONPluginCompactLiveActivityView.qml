import QtQuick
import HalvanaKit.SlotViews
import Tessaro.Renderer

// A plug-in's compact live activity: its two slots round the notch, framed
// to the geometry's total width and height.
Item {
    id: root
    objectName: "compactView"
    required property HalvanaJSONPluginActivity activity
    readonly property alias model: compact
    width: compact.totalWidth
    height: compact.height

    HalvanaJSONPluginCompactModel {
        id: compact
        activity: root.activity
    }

    LiveActivitySlotLayout {
        objectName: "compactSlots"
        anchors.centerIn: parent
        geometry: compact.geometry
        leftAlignment: Qt.AlignLeft | Qt.AlignVCenter
        rightAlignment: Qt.AlignRight | Qt.AlignVCenter
        leftSlot: HalvanaJSONPluginCompactComponentView {
            objectName: "compactLeft"
            compact: compact
            item: compact.left
            side: LiveActivitySlotSides.Left
        }
        rightSlot: HalvanaJSONPluginCompactComponentView {
            objectName: "compactRight"
            compact: compact
            item: compact.right
            side: LiveActivitySlotSides.Right
        }
    }
}
