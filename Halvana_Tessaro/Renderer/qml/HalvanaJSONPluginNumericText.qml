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

    Repeater {
        model: numeric
        delegate: Item {
            id: cell
            required property int index
            required property string character
            required property real cellX
            required property real cellWidth
            x: numeric.originX + cellX
            y: numeric.originY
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
            Glyph { id: outgoing; opacity: 0 }

            Connections {
                target: numeric
                function onRolled(i, previous, up) {
                    if (i !== cell.index)
                        return
                    outgoing.text = previous
                    const offset = numeric.rollOffset
                    rollOutY.from = 0
                    rollOutY.to = up ? -offset : offset
                    rollInY.from = up ? offset : -offset
                    rollInY.to = 0
                    roll.restart()
                }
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
