import QtQuick
import Tessaro.Renderer

// A circular button: a filled status circle in the button's colour; a press
// on the disc is the button's own and sends its action callback.
HalvanaJSONPluginPressEffect {
    id: root
    objectName: "pluginCircleButton"
    required property HalvanaJSONPluginComponentModel item
    property real size: item.size
    width: size
    height: size
    hasHalo: true
    haloWidth: item.button.haloSize
    haloHeight: item.button.haloSize
    circularHitArea: true
    helpText: item.button.helpText
    onActivated: item.tap()

    HalvanaJSONPluginStatusCircle {
        item: root.item
        size: root.size
    }
}
