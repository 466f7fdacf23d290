import QtQuick
import Qt5Compat.GraphicalEffects
import Tessaro.Renderer

// A square image: a symbol, or a bitmap clipped to a rounded square.
Item {
    id: root
    property HalvanaJSONPluginComponentModel item
    property real size: item ? item.size : 17
    width: size
    height: size

    Image {
        objectName: "imageSymbol"
        visible: root.item && !root.item.imageIsBitmap
        anchors.centerIn: parent
        width: root.item ? root.item.imageSymbolSize : 0
        height: width
        sourceSize.width: Math.ceil(width * 2)
        sourceSize.height: Math.ceil(height * 2)
        source: visible ? root.item.imageUrl : ""
    }

    Item {
        id: bitmapHolder
        anchors.fill: parent
        visible: false
        Image {
            id: bitmap
            objectName: "imageBitmap"
            anchors.fill: parent
            source: root.item && root.item.imageIsBitmap ? root.item.imageUrl : ""
            fillMode: root.item && root.item.imageFills ? Image.PreserveAspectCrop : Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
    }
    Rectangle {
        id: clipShape
        anchors.fill: parent
        radius: root.item ? root.item.imageCornerRadius : 0
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        visible: root.item && root.item.imageIsBitmap
        source: bitmapHolder
        maskSource: clipShape
    }
}
