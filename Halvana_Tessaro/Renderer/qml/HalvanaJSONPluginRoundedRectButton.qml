import QtQuick
import QtQuick.Window
import HalvanaPlatform
import Tessaro.Renderer

// A rounded-rectangle button with a symbol and/or a title; a press on it is
// its own and sends its action callback.
HalvanaJSONPluginPressEffect {
    id: root
    objectName: "pluginRoundedRectButton"
    required property HalvanaJSONPluginComponentModel item
    readonly property halvanaJSONPluginButtonFace face: item.button
    width: face.width
    height: face.height
    hasHalo: false
    roundedRect: true
    circularHitArea: false
    helpText: face.helpText
    onActivated: item.tap()

    Rectangle {
        anchors.fill: parent
        radius: root.face.cornerRadius
        color: root.face.fill
        border.width: 1
        border.color: root.face.stroke
    }
    Row {
        objectName: "roundedRectLabel"
        anchors.centerIn: parent
        spacing: root.face.spacing
        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.face.symbolUrl.length > 0
            width: visible ? root.face.symbolSize : 0
            height: width
            sourceSize.width: HalvanaJSONPluginRaster.side(width, Screen.devicePixelRatio)
            sourceSize.height: HalvanaJSONPluginRaster.side(height, Screen.devicePixelRatio)
            source: root.face.symbolUrl
        }
        Text {
            objectName: "roundedRectTitle"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.face.title.length > 0
            text: root.face.title
            textFormat: Text.PlainText
            font: SystemFont.font(root.face.titleSize, SystemFont.Semibold)
            color: root.face.titleColor
            maximumLineCount: 1
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: root.face.titleMinimumSize
            width: Math.min(implicitWidth, root.face.titleMaxWidth)
        }
    }
}
