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
    readonly property font textFont: SystemFont.font(node.fontSize, node.fontWeight)
    implicitWidth: node.usesDigitCells ? cells.implicitWidth : plain.implicitWidth
    implicitHeight: plain.implicitHeight
    clip: node.usesDigitCells && implicitWidth > width

    Text {
        id: plain
        objectName: "lakePlainText"
        anchors.fill: parent
        visible: !root.node.usesDigitCells
        text: root.node.text
        textFormat: Text.PlainText
        font: root.textFont
        color: root.node.textColor
        maximumLineCount: 1
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    Row {
        id: cells
        objectName: "lakeDigitCells"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.node.usesDigitCells
        Repeater {
            model: root.node.usesDigitCells ? root.node.textCharacters : []
            delegate: Text {
                required property int index
                required property string modelData
                width: root.node.textCellWidths[index] ?? 0
                text: modelData
                textFormat: Text.PlainText
                font: root.textFont
                color: root.node.textColor
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
