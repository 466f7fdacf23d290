import QtQuick
import HalvanaKit.SlotViews

// The two-slot row round the notch: left slot, centre gap over the notch
// (nothing there, so taps reach what lies below), right slot.
Item {
    id: root
    property halvanaSlotGeometry geometry
    property int leftAlignment: Qt.AlignCenter
    property int rightAlignment: Qt.AlignCenter
    property alias leftSlot: leftBox.content
    property alias rightSlot: rightBox.content
    readonly property real rowWidth: 2 * geometry.sideSlotWidth + geometry.centerGapWidth

    width: geometry.totalWidth
    height: geometry.height

    SlotBox {
        id: leftBox
        objectName: "leftSlot"
        x: (root.width - root.rowWidth) / 2
        width: root.geometry.sideSlotWidth
        height: root.geometry.height
        alignment: root.leftAlignment
    }
    SlotBox {
        id: rightBox
        objectName: "rightSlot"
        x: leftBox.x + root.geometry.sideSlotWidth + root.geometry.centerGapWidth
        width: root.geometry.sideSlotWidth
        height: root.geometry.height
        alignment: root.rightAlignment
    }
}
