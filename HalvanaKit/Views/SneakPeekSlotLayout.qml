import QtQuick
import HalvanaKit

// Places three children in a sneak peek's three-slot layout: the side children
// centred under the compact visuals, the centre child clipped to the space
// between them. Frames come from the C++ layout in `layout`.
Item {
    id: root

    required property SneakPeekSlotLayoutModel layout
    property Item leftSlot
    property Item centerSlot
    property Item rightSlot
    property int leftAlignment: Qt.AlignCenter
    property int centerAlignment: Qt.AlignCenter
    property int rightAlignment: Qt.AlignCenter

    implicitWidth: layout.geometryWidth
    implicitHeight: layout.geometryHeight

    Binding { target: root.layout; property: "offeredWidth"; value: root.width }
    Binding { target: root.layout; property: "offeredHeight"; value: root.height }

    Item {
        id: overlay
        objectName: "sneakPeekOverlay"
        anchors.centerIn: parent
        width: root.layout.fittedWidth
        height: root.layout.fittedHeight

        SneakPeekSlotFrame {
            objectName: "leftSlotFrame"
            layout: root.layout
            frame: root.layout.leftContentFrame
            content: root.leftSlot
            alignment: root.leftAlignment
        }
        SneakPeekSlotFrame {
            objectName: "centerSlotFrame"
            layout: root.layout
            frame: root.layout.centerSlotFrame
            content: root.centerSlot
            alignment: root.centerAlignment
            clip: true
        }
        SneakPeekSlotFrame {
            objectName: "rightSlotFrame"
            layout: root.layout
            frame: root.layout.rightContentFrame
            content: root.rightSlot
            alignment: root.rightAlignment
        }
    }
}
