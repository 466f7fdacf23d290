pragma ComponentBehavior: Bound
import QtQuick
import HalvanaPlatform
import Tessaro.Renderer

// A line of lake text (text components and timers), plain text only. With
// digits in it, each character sits in its own cell so digits keep one width.
Item {
    id: root
    objectName: "lakeText"
    required property HalvanaJSONPluginLakeNode node
    readonly property font textFont: SystemFont.font(node.text.fontSize, node.text.fontWeight)
    implicitWidth: node.text.usesDigitCells ? cells.implicitWidth : plain.implicitWidth
    implicitHeight: plain.implicitHeight
    clip: node.text.usesDigitCells && implicitWidth > width

    Text {
        id: plain
        objectName: "lakePlainText"
        anchors.fill: parent
        visible: !root.node.text.usesDigitCells
        text: root.node.text.text
        textFormat: Text.PlainText
        font: root.textFont
        color: root.node.text.color
        maximumLineCount: 1
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    Row {
        id: cells
        objectName: "lakeDigitCells"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.node.text.usesDigitCells
        Repeater {
            model: root.node.text.usesDigitCells ? root.node.text.characters : []
            delegate: Text {
                required property int index
                required property string modelData
                width: root.node.text.cellWidths[index] ?? 0
                text: modelData
                textFormat: Text.PlainText
                font: root.textFont
                color: root.node.text.color
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
