import QtQuick
import HalvanaPlatform
import Tessaro.Renderer

// A line of lake text (text components and timers), plain text only.
Text {
    objectName: "lakeText"
    required property HalvanaJSONPluginLakeNode node
    text: node.text
    textFormat: Text.PlainText
    font: SystemFont.font(node.fontSize, node.fontWeight)
    color: node.textColor
    maximumLineCount: 1
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
}
