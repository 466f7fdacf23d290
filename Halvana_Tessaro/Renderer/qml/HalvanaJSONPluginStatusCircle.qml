import QtQuick
import QtQuick.Window
import Tessaro.Renderer

// A coloured disc with a symbol (filled face), or a ring symbol (outlined
// face). Also the face of circular buttons and timer glyphs.
Item {
    id: root
    required property HalvanaJSONPluginComponentModel item
    property real size: item.size
    readonly property halvanaJSONPluginCircleFace face: item.circle
    width: size
    height: size

    component Symbol: Image {
        sourceSize.width: HalvanaJSONPluginRaster.side(width, Screen.devicePixelRatio)
        sourceSize.height: HalvanaJSONPluginRaster.side(height, Screen.devicePixelRatio)
        smooth: true
    }

    Item {
        objectName: "filledFace"
        anchors.fill: parent
        visible: !root.face.outlined
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: root.face.faceColor
            border.width: 1
            border.color: root.face.strokeColor
        }
        Symbol {
            anchors.centerIn: parent
            width: root.face.symbolSize
            height: width
            source: parent.visible ? root.face.symbolUrl : ""
        }
    }

    Item {
        objectName: "outlinedFace"
        anchors.fill: parent
        visible: root.face.outlined
        // The check mark (the draw-on effect of newer systems is not offered here).
        Symbol {
            objectName: "checkmark"
            anchors.fill: parent
            visible: root.face.isCheckmark
            source: visible ? root.face.checkmarkUrl : ""
        }
        Symbol {
            objectName: "circledSymbol"
            anchors.fill: parent
            visible: root.face.hasCircledSymbol
            source: visible ? root.face.circledSymbolUrl : ""
        }
        Item {
            objectName: "ringWithSymbol"
            anchors.fill: parent
            visible: root.face.outlined && !root.face.isCheckmark && !root.face.hasCircledSymbol
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: root.face.ringLineWidth
                border.color: root.face.color
            }
            Symbol {
                anchors.centerIn: parent
                width: root.face.symbolSize
                height: width
                source: parent.visible ? root.face.symbolUrl : ""
            }
        }
    }
}
