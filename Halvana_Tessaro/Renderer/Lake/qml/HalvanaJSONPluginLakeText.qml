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
    clip: node.text.usesDigitCells && (implicitWidth > width || node.text.numericTransition)
    // Numeric text and timers roll a changed digit up into place.
    readonly property real rollOffset: Math.round(plain.implicitHeight * 0.6)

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
            // A change makes the cells anew; a cell whose character changed rolls it in.
            delegate: Item {
                id: cell
                required property int index
                required property string modelData
                width: root.node.text.cellWidths[index] ?? 0
                height: incoming.implicitHeight
                property string previous
                component Glyph: Text {
                    width: cell.width
                    textFormat: Text.PlainText
                    font: root.textFont
                    color: root.node.text.color
                    horizontalAlignment: Text.AlignHCenter
                }
                TessaroAnimatedReal { id: roll; value: 1 }
                Glyph {
                    id: incoming
                    objectName: "lakeDigitGlyph"
                    text: cell.modelData
                    y: (1 - roll.value) * root.rollOffset
                    opacity: roll.value
                }
                Glyph {
                    objectName: "lakeDigitOutgoing"
                    text: cell.previous
                    visible: roll.value < 0.999 && text.length > 0
                    y: -roll.value * root.rollOffset
                    opacity: 1 - roll.value
                }
                Component.onCompleted: {
                    const was = root.node.takeRoll(index)
                    if (was.length > 0) {
                        previous = was
                        roll.value = 0
                        roll.animateTo(1, TessaroViewAnimations.lakeTextChange)
                    }
                }
            }
        }
    }
}
