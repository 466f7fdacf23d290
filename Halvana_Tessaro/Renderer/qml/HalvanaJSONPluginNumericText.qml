import QtQuick
import QtQuick.Window
import HalvanaKit.SlotViews
import HalvanaPlatform
import Tessaro.Renderer

// A numeric text whose changed characters roll like an odometer: up when the
// number grew, down when it shrank.
Item {
    id: root
    required property HalvanaJSONPluginComponentModel item
    implicitHeight: numeric.lineHeight
    readonly property alias model: numeric

    LiveActivityDigitCells {
        id: numeric
        fontSize: root.item.text.numericFontSize
        weight: root.item.text.numericWeight
        rollsWithValue: true
        centered: true
        inWindow: root.Window.window !== null
        viewWidth: root.width
        viewHeight: root.height
    }
    // Text and tint as one change: a new tint replaces the cells.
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
        height: numeric.lineHeight
        model: numeric
        font: SystemFont.font(numeric.fontSize, root.item.text.numericWeight)
        color: numeric.color
        rollOffset: numeric.rollOffset
        rollMilliseconds: numeric.rollMilliseconds
    }
}
