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
    haloWidth: 1.45 * size
    haloHeight: 1.45 * size
    pressedScale: 0.8
    circularHitArea: true
    helpText: item ? item.helpText : ""

    Image {
        anchors.centerIn: parent
        width: 0.6 * root.size
        height: width
        sourceSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2))
        source: root.item ? root.item.plainSymbolUrl : ""
        fillMode: Image.PreserveAspectFit
    }
}
