import QtQuick
import Tessaro.Renderer

// A plug-in's compact live activity: its two slots round the notch, framed
// to the geometry's total width and height.
Item {
    id: root
    objectName: "compactView"
    property HalvanaJSONPluginActivity activity
    readonly property alias model: compact
    width: compact.totalWidth
    height: compact.height

    HalvanaJSONPluginCompactModel {
        id: compact
        activity: root.activity
    }

    // The kit's two-slot row: left slot, the centre gap over the notch (nothing
    // there, so taps reach what lies below), right slot.
    HalvanaJSONPluginCompactComponentView {
        objectName: "compactLeft"
        x: compact.leftSlotX
        compact: compact
        item: compact.left
        side: 0
    }
    HalvanaJSONPluginCompactComponentView {
        objectName: "compactRight"
        x: compact.rightSlotX
        compact: compact
        item: compact.right
        side: 1
    }
}
