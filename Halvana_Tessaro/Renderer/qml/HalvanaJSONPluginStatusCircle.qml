import QtQuick
import Tessaro.Renderer

// A coloured disc with a symbol (filled face), or a ring symbol (outlined
// face). Also the face of circular buttons and timer glyphs.
Item {
    id: root
    property HalvanaJSONPluginComponentModel item
    property real size: item ? item.size : 17
    width: size
    height: size

    Item {
        objectName: "filledFace"
        anchors.fill: parent
        visible: root.item && !root.item.circleOutlined
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: root.item ? root.item.faceColor : "transparent"
            border.width: 1
            border.color: root.item ? root.item.faceStrokeColor : "transparent"
        }
        Image {
            anchors.centerIn: parent
            width: root.item ? root.item.circleSymbolSize : 0
            height: width
            sourceSize.width: Math.ceil(width * 2)
            sourceSize.height: Math.ceil(height * 2)
            source: root.item && !root.item.circleOutlined ? root.item.circleSymbolUrl : ""
            smooth: true
        }
    }

    Item {
        objectName: "outlinedFace"
        anchors.fill: parent
        visible: root.item && root.item.circleOutlined
        // The check mark (the draw-on effect of newer systems is not offered here).
        Image {
            objectName: "checkmark"
            anchors.fill: parent
            visible: root.item && root.item.circleIsCheckmark
            sourceSize.width: Math.ceil(width * 2)
            sourceSize.height: Math.ceil(height * 2)
            source: visible ? root.item.checkmarkUrl : ""
        }
        Image {
            objectName: "circledSymbol"
            anchors.fill: parent
            visible: root.item && root.item.circleHasCircledSymbol
            sourceSize.width: Math.ceil(width * 2)
            sourceSize.height: Math.ceil(height * 2)
            source: visible ? root.item.circledSymbolUrl : ""
        }
        Item {
            objectName: "ringWithSymbol"
            anchors.fill: parent
            visible: root.item && root.item.circleOutlined && !root.item.circleIsCheckmark && !root.item.circleHasCircledSymbol
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 1.5
                border.color: root.item ? root.item.circleColor : "transparent"
            }
            Image {
                anchors.centerIn: parent
                width: root.item ? root.item.circleSymbolSize : 0
                height: width
                sourceSize.width: Math.ceil(width * 2)
                sourceSize.height: Math.ceil(height * 2)
                source: parent.visible ? root.item.circleSymbolUrl : ""
            }
        }
    }
}
