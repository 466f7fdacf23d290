import QtQuick
import Tessaro.Renderer

// A loader that carries its slot's data to what it loads: the loaded item
// reads it through its parent (Qt 6.4's Loader cannot create components
// bound to the scope they are written in).
Loader {
    property HalvanaJSONPluginCompactModel compact
    property HalvanaJSONPluginComponentModel slotModel
    property int side
    property real visualWidth
    property real slotWidth
    property real viewWidth
    property real viewHeight
    property Component placedContent
    property Component buttonContent
}
