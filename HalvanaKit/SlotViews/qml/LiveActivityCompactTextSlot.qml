import QtQuick
import HalvanaKit.SlotViews
import HalvanaPlatform

// Text in a side slot, allowed to grow into the centre gap up to a limit.
Item {
    id: root
    property halvanaSlotGeometry geometry
    property string text
    property int side: LiveActivitySlotSides.Left
    property real fontSize: geometry.compactTextFontSize
    property int weight: SystemFont.Semibold
    property color color: Qt.rgba(1, 1, 1, 0.75)
    property real minimumScaleFactor: 0.7
    property bool hasEdgePadding: false
    property real edgePadding: 0
    property real extraEdgePadding: 0
    property bool countsDown: false
    property bool numericTransition: false
    readonly property bool fixedDigits: countsDown || numericTransition
    // Plain text is not measured: it is drawn in the widest box it may take,
    // aligned to the same edge, so its glyphs sit where a box fitted to it
    // would put them and a new text is laid out once, at an unchanged width.
    readonly property halvanaSlotText placement: geometry.textSlot(side, fixedDigits ? text : "", fontSize, weight,
                                                                   hasEdgePadding, edgePadding, extraEdgePadding,
                                                                   fixedDigits)

    width: placement.slotWidth
    height: placement.height

    LiveActivityCompactTextAccessory {
        objectName: "slotText"
        geometry: root.geometry
        text: root.text
        fontSize: root.fontSize
        weight: root.weight
        color: root.color
        minimumScaleFactor: root.minimumScaleFactor
        countsDown: root.countsDown
        numericTransition: root.numericTransition
        width: root.fixedDigits ? root.placement.textWidth : root.placement.widestTextWidth
        horizontalAlignment: root.side === LiveActivitySlotSides.Left ? Text.AlignLeft : Text.AlignRight
        x: root.side === LiveActivitySlotSides.Left ? root.placement.edgePadding : root.width - root.placement.edgePadding - width
    }
}
