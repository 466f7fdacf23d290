pragma ComponentBehavior: Bound
import QtQuick
import HalvanaPlatform
import Tessaro.Motion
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
    // Cut only a text wider than its room: a rolling digit is drawn whole as
    // it leaves above and arrives from below (clipped to the line, both were
    // halves, one over the other).
    clip: node.text.usesDigitCells && implicitWidth > width
    // Numeric text and timers roll a changed digit up into place.
    readonly property real rollOffset: Math.round(plain.implicitHeight * 0.6)

    Text {
        id: plain
        objectName: "lakePlainText"
        anchors.fill: parent
        visible: !root.node.text.usesDigitCells
        // Behind the cells it only gives the line its height: with every digit
        // a 0 the text stays the same as a timer ticks, so a tick lays nothing
        // out (the same characters' fonts, so the same height).
        text: root.node.text.usesDigitCells ? root.node.text.text.replace(/[0-9]/g, "0") : root.node.text.text
        textFormat: Text.PlainText
        font: root.textFont
        color: root.node.text.color
        maximumLineCount: 1
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    // All cells in one item: only the changed ones roll, on one spring.
    HalvanaJSONPluginLakeDigitRoll {
        id: cells
        objectName: "lakeDigitCells"
        anchors.verticalCenter: parent.verticalCenter
        width: implicitWidth
        height: plain.implicitHeight
        visible: root.node.text.usesDigitCells
        node: root.node.text.usesDigitCells ? root.node : null
        font: root.textFont
        color: root.node.text.color
        rollOffset: root.rollOffset
        animation: TessaroViewAnimations.lakeTextChange
    }
}
