import QtQuick
import Tessaro.Renderer

// A bare symbol button; its action is the caller's.
HalvanaJSONPluginPressEffect {
    id: root
    objectName: "pluginPlainButton"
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

    Image {
        anchors.centerIn: parent
        objectName: "plainSymbol"
        width: root.item ? root.item.plainSymbolSide : 0
        height: width
        sourceSize.width: Math.ceil(width * 2)
        sourceSize.height: Math.ceil(height * 2)
        source: root.item ? root.item.plainSymbolUrl : ""
        fillMode: Image.PreserveAspectFit
    }
}
