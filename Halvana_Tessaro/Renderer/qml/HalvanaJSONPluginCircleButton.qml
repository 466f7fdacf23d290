import QtQuick
import Tessaro.Renderer

// A circular button: a filled status circle in the button's colour; a tap
// sends the button's action callback.
HalvanaJSONPluginPressEffect {
    id: root
    objectName: "pluginCircleButton"
    property HalvanaJSONPluginComponentModel item
    property real size: item ? item.size : 17
    width: size
    height: size
    hasHalo: true
    haloWidth: 1.45 * size
    haloHeight: 1.45 * size
    pressedScale: 0.8
    circularHitArea: true
    helpText: item ? item.helpText : ""
    onActivated: if (item) item.tap()

    HalvanaJSONPluginStatusCircle {
        item: root.item
        size: root.size
    }
}
