import QtQuick
import QtQuick.Window
import Tessaro.Effects
import Tessaro.Renderer

// A square image: a symbol, or a bitmap clipped to a rounded square.
Item {
    id: root
    required property HalvanaJSONPluginComponentModel item
    property real size: item.size
    readonly property halvanaJSONPluginImageFace face: item.image
    width: size
    height: size

    Image {
        objectName: "imageSymbol"
        visible: !root.face.isBitmap
        anchors.centerIn: parent
        width: root.face.symbolSize
        height: width
        sourceSize.width: HalvanaJSONPluginRaster.side(width, Screen.devicePixelRatio)
        sourceSize.height: HalvanaJSONPluginRaster.side(height, Screen.devicePixelRatio)
        source: visible ? root.face.url : ""
    }

    Item {
        id: bitmapHolder
        anchors.fill: parent
        visible: false
        Image {
            id: bitmap
            objectName: "imageBitmap"
            anchors.fill: parent
            source: root.face.isBitmap ? root.face.url : ""
            fillMode: root.face.fills ? Image.PreserveAspectCrop : Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
    }
    Rectangle {
        id: clipShape
        anchors.fill: parent
        radius: root.face.cornerRadius
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        visible: root.face.isBitmap
        source: bitmapHolder
        maskSource: clipShape
    }
}
