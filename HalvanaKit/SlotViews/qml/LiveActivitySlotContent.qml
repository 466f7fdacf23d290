import QtQuick
import HalvanaKit.SlotViews

// Free content (or text, with isText on the right side) in a side slot.
Item {
    id: root
    property halvanaSlotGeometry geometry
    property int side: 0 // 0 left, 1 right
    property real extraPadding: 0
    property bool isText: false
    property int alignment: Qt.AlignCenter
    default property alias content: box.content
    readonly property halvanaSlotContent placement: side === 0 ? geometry.leftContent(extraPadding)
                                                              : (isText ? geometry.rightText(extraPadding)
                                                                        : geometry.rightContent(extraPadding))

    width: placement.slotWidth
    height: placement.height

    SlotBox {
        id: box
        objectName: "slotContent"
        width: root.placement.contentWidth
        height: root.placement.height
        x: root.side === 0 ? root.placement.leadingPadding
                           : root.width - root.placement.trailingPadding - width
        alignment: root.alignment
    }
}
