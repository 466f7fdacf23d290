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
    component Glyph: Text {
        textFormat: Text.PlainText
        font: root.textFont
        color: root.node.text.color
        horizontalAlignment: Text.AlignHCenter
    }
    Component {
        id: outgoingGlyph
        Glyph { objectName: "lakeDigitOutgoing" }
    }
    Row {
        id: cells
        objectName: "lakeDigitCells"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.node.text.usesDigitCells
        Repeater {
            // By count: a change of the same length keeps the cells (a
            // timer's tick would otherwise make them all anew each second).
            model: root.node.text.usesDigitCells ? root.node.text.characters.length : 0
            // A cell whose character changed rolls it in.
            delegate: Item {
                id: cell
                required property int index
                readonly property string character: root.node.text.characters[index] ?? ""
                width: root.node.text.cellWidths[index] ?? 0
                height: incoming.implicitHeight
                property string previous
                TessaroAnimatedReal { id: roll; value: 1 }
                Glyph {
                    id: incoming
                    objectName: "lakeDigitGlyph"
                    width: cell.width
                    text: cell.character
                    y: (1 - roll.value) * root.rollOffset
                    opacity: roll.value
                }
                // Made on the cell's first roll (most cells never roll), above
                // the incoming glyph.
                property Text outgoing: null
                function rollIn() {
                    const was = root.node.takeRoll(index)
                    if (was.length > 0) {
                        previous = was
                        if (outgoing === null) {
                            outgoing = outgoingGlyph.createObject(cell) as Text
                            outgoing.width = Qt.binding(() => cell.width)
                            outgoing.text = Qt.binding(() => cell.previous)
                            outgoing.visible = Qt.binding(() => roll.value < 0.999 && cell.previous.length > 0)
                            outgoing.y = Qt.binding(() => -roll.value * root.rollOffset)
                            outgoing.opacity = Qt.binding(() => 1 - roll.value)
                        }
                        roll.value = 0
                        roll.animateTo(1, TessaroViewAnimations.lakeTextChange)
                    }
                }
                onCharacterChanged: rollIn()
                Component.onCompleted: rollIn()
            }
        }
    }
}
