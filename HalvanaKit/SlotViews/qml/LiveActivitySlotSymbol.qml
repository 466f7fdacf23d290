import QtQuick
import HalvanaKit.SlotViews

// A symbol (left) or accessory (right) fitted into a side slot: drawn at its
// natural visual width, shrunk as the slot requires, the inset away from the
// strip's outer edge. The content is framed naturalWidth x height.
Item {
    id: root
    property halvanaSlotGeometry geometry
    property int side: LiveActivitySlotSides.Left
    property real visualWidth: geometry.compactSymbolVisualWidth
    property real extraPadding: 0
    property int alignment: side === LiveActivitySlotSides.Left ? Qt.AlignLeft : Qt.AlignRight
    default property alias content: natural.data
    readonly property halvanaSlotVisual placement: geometry.symbol(side, visualWidth, extraPadding)

    width: placement.slotWidth
    height: placement.height

    Item {
        id: padded
        width: root.placement.visualWidth + root.placement.inset
        height: root.placement.height
        x: (root.alignment & Qt.AlignLeft) ? 0 : (root.alignment & Qt.AlignRight) ? root.width - width : (root.width - width) / 2

        Item {
            id: visual
            objectName: "slotVisual"
            x: root.side === LiveActivitySlotSides.Left ? root.placement.inset : 0
            width: root.placement.visualWidth
            height: root.placement.height

            Item {
                id: natural
                objectName: "slotNatural"
                width: root.placement.naturalWidth
                height: root.placement.height
                anchors.centerIn: parent
                scale: root.placement.scale
            }
        }
    }
}
