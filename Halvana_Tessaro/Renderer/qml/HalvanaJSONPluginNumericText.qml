pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import HalvanaPlatform
import Tessaro.Renderer

// A numeric text whose changed characters roll like an odometer.
Item {
    id: root
    required property HalvanaJSONPluginComponentModel item
    implicitHeight: numeric.glyphHeight
    readonly property alias model: numeric

    HalvanaJSONPluginNumericTextModel {
        id: numeric
        inWindow: root.Window.window !== null
        viewWidth: root.width
        viewHeight: root.height
    }
    function sync() {
        numeric.apply(root.item.text.text, root.item.text.color)
    }
    Component.onCompleted: sync()
    onItemChanged: sync()
    Connections {
        target: root.item
        function onTextChanged() { root.sync() }
    }

    // The cells sit in one row placed once, so a relayout moves one item.
    Item {
        x: numeric.originX
        y: numeric.originY
        width: numeric.contentWidth
        height: numeric.glyphHeight

        Repeater {
            model: numeric
            delegate: Item {
                id: cell
                required property string character
                required property real cellX
                required property real cellWidth
                required property string previousCharacter
                required property bool rollsUp
                // Grows by one with each roll of this cell only.
                required property int rollSerial
                x: cellX
                width: cellWidth
                height: numeric.glyphHeight

                component Glyph: Text {
                    width: cell.width
                    height: cell.height
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    font: SystemFont.font(numeric.fontSize, SystemFont.Bold)
                    color: numeric.color
                }
                Glyph { id: incoming; objectName: "numericGlyph"; text: cell.character }
                Glyph { id: outgoing; objectName: "leavingNumericGlyph"; opacity: 0 }

                onRollSerialChanged: {
                    outgoing.text = cell.previousCharacter
                    const offset = numeric.rollOffset
                    rollOutY.from = 0
                    rollOutY.to = cell.rollsUp ? -offset : offset
                    rollInY.from = cell.rollsUp ? offset : -offset
                    rollInY.to = 0
                    roll.restart()
                }
                ParallelAnimation {
                    id: roll
                    NumberAnimation { id: rollOutY; target: outgoing; property: "y"; duration: numeric.rollMilliseconds; easing.type: Easing.OutQuad }
                    NumberAnimation { target: outgoing; property: "opacity"; from: 1; to: 0; duration: numeric.rollMilliseconds; easing.type: Easing.OutQuad }
                    NumberAnimation { id: rollInY; target: incoming; property: "y"; duration: numeric.rollMilliseconds; easing.type: Easing.OutQuad }
                    NumberAnimation { target: incoming; property: "opacity"; from: 0; to: 1; duration: numeric.rollMilliseconds; easing.type: Easing.OutQuad }
                }
            }
        }
    }
}
