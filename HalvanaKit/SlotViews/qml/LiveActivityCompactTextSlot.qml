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
    readonly property halvanaSlotText placement: geometry.textSlot(side, text, fontSize, weight, hasEdgePadding,
                                                                   edgePadding, extraEdgePadding,
                                                                   countsDown || numericTransition)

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
        width: root.placement.textWidth
        horizontalAlignment: root.side === LiveActivitySlotSides.Left ? Text.AlignLeft : Text.AlignRight
        x: root.side === LiveActivitySlotSides.Left ? root.placement.edgePadding : root.width - root.placement.edgePadding - width
    }
}
