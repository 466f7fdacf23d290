import QtQuick
import QtQuick.Window
import Tessaro.Renderer

// A bare symbol button; a press on it is its own and sends its action callback.
HalvanaJSONPluginPressEffect {
    id: root
    objectName: "pluginPlainButton"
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

    Image {
        anchors.centerIn: parent
        objectName: "plainSymbol"
        width: root.item.button.plainSymbolSide
        height: width
        sourceSize.width: HalvanaJSONPluginRaster.side(width, Screen.devicePixelRatio)
        sourceSize.height: HalvanaJSONPluginRaster.side(height, Screen.devicePixelRatio)
        source: root.item.button.plainSymbolUrl
        fillMode: Image.PreserveAspectFit
    }
}
