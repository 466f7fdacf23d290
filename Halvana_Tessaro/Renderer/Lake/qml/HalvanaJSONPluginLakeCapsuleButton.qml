import QtQuick
import HalvanaPlatform
import Tessaro.Renderer

// A rounded-rect button of the lake: symbol and title in a tinted capsule.
HalvanaJSONPluginPressEffect {
    id: root
    objectName: "lakeCapsuleButton"
    required property HalvanaJSONPluginLakeNode node
    implicitWidth: label.implicitWidth + 2 * node.capsule.padding
    implicitHeight: node.capsule.height
    hasHalo: false
    haloWidth: 0
    haloHeight: 0
    roundedRect: true
    circularHitArea: false
    helpText: node.capsule.helpText
    onActivated: node.activate()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.node.capsule.fillColor
    }
    Row {
        id: label
        objectName: "lakeCapsuleLabel"
        anchors.centerIn: parent
        spacing: 5
        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.node.capsule.symbolUrl.length > 0
            width: visible ? root.node.capsule.symbolSize : 0
            height: width
            sourceSize.width: Math.ceil(width * 2)
            sourceSize.height: Math.ceil(height * 2)
            source: root.node.capsule.symbolUrl
        }
        Text {
            objectName: "lakeCapsuleTitle"
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: root.node.capsule.title
            textFormat: Text.PlainText
            font: SystemFont.font(root.node.capsule.titleSize, SystemFont.Semibold)
            color: root.node.capsule.color
            maximumLineCount: 1
        }
    }
}
