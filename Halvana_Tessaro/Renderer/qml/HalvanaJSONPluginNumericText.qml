import QtQuick
import QtQuick.Window
import HalvanaKit.SlotViews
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

    // The cells sit in one row placed once, so a relayout moves one item, and
    // roll on one clock.
    LiveActivityDigitRoll {
        objectName: "numericCells"
        x: numeric.originX
        y: numeric.originY
        width: numeric.contentWidth
        height: numeric.glyphHeight
        model: numeric
        font: SystemFont.font(numeric.fontSize, SystemFont.Bold)
        color: numeric.color
        rollOffset: numeric.rollOffset
        rollMilliseconds: numeric.rollMilliseconds
    }
}
