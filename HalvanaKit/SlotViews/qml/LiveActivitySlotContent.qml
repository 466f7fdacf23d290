import QtQuick
import HalvanaKit.SlotViews

// Free content (or text, with isText on the right side) in a side slot.
Item {
    id: root
    property halvanaSlotGeometry geometry
    property int side: LiveActivitySlotSides.Left
    property real extraPadding: 0
    property bool isText: false
    property int alignment: Qt.AlignCenter
    default property alias content: box.content
    readonly property halvanaSlotContent placement: side === LiveActivitySlotSides.Left ? geometry.leftContent(extraPadding)
                                                              : (isText ? geometry.rightText(extraPadding)
                                                                        : geometry.rightContent(extraPadding))

    width: placement.slotWidth
    height: placement.height

    SlotBox {
        id: box
        objectName: "slotContent"
        width: root.placement.contentWidth
        height: root.placement.height
        x: root.side === LiveActivitySlotSides.Left ? root.placement.leadingPadding
                           : root.width - root.placement.trailingPadding - width
        alignment: root.alignment
    }
}
