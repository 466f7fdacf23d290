import QtQuick
import HalvanaPlatform
import Tessaro.Renderer

// A rounded-rectangle button with a symbol and/or a title; a tap sends the
// button's action callback.
HalvanaJSONPluginPressEffect {
    id: root
    objectName: "pluginRoundedRectButton"
    property HalvanaJSONPluginComponentModel item
    width: item ? item.buttonWidth : 0
    height: item ? item.buttonHeight : 0
    hasHalo: false
    pressedScale: 0.9
    circularHitArea: false
    helpText: item ? item.helpText : ""
    onActivated: if (item) item.tap()

    Rectangle {
        anchors.fill: parent
        radius: root.item ? root.item.cornerRadius : 0
        color: root.item ? root.item.faceColor : "transparent"
        border.width: 1
        border.color: root.item ? root.item.faceStrokeColor : "transparent"
    }
    Row {
        objectName: "roundedRectLabel"
        anchors.centerIn: parent
        spacing: root.item ? root.item.labelSpacing : 0
        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.item && root.item.labelSymbolUrl.length > 0
            width: visible ? root.item.labelSymbolSize : 0
            height: width
            sourceSize.width: Math.ceil(width * 2)
            sourceSize.height: Math.ceil(height * 2)
            source: visible ? root.item.labelSymbolUrl : ""
        }
        Text {
            objectName: "roundedRectTitle"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.item && root.item.labelTitle.length > 0
            text: root.item ? root.item.labelTitle : ""
            textFormat: Text.PlainText
            font: SystemFont.font(root.item ? root.item.labelTitleSize : 9, SystemFont.Semibold)
            color: root.item ? root.item.circleColor : "white"
            maximumLineCount: 1
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: root.item ? root.item.labelTitleMinimumSize : 6
            width: Math.min(implicitWidth, root.item ? root.item.labelTitleMaxWidth : 0)
        }
    }
}
