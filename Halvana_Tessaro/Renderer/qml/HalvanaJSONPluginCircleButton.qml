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
    haloWidth: item ? item.haloSize : 0
    haloHeight: item ? item.haloSize : 0
    pressedScale: 0.8
    circularHitArea: true
    helpText: item ? item.helpText : ""
    onActivated: if (item) item.tap()

    HalvanaJSONPluginStatusCircle {
        item: root.item
        size: root.size
    }
}
