import QtQuick
import Tessaro.Renderer

// A sneak-peek side slot: a 17-point glyph in a frame as wide as the slot
// and 24 high, centred.
Item {
    id: root
    required property HalvanaJSONPluginComponentModel item
    property real slotWidth: 24
    objectName: "sneakPeekSideSlot"

    Item {
        objectName: "sneakPeekSlotFrame"
        visible: root.item.present
        anchors.centerIn: parent
        width: root.slotWidth
        height: 24
        HalvanaJSONPluginGlyphComponentView {
            anchors.fill: parent
            item: root.item
        }
    }
}
