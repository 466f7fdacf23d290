import QtQuick
import HalvanaKit

// One slot of the three-slot layout: sits at `frame` and holds `content`,
// aligned inside it.
Item {
    id: slot

    required property SneakPeekSlotLayoutModel layout
    property rect frame
    property Item content
    property int alignment: Qt.AlignCenter

    x: frame.x
    y: frame.y
    width: frame.width
    height: frame.height

    onContentChanged: if (content) content.parent = slot

    Binding {
        when: slot.content !== null
        target: slot.content
        property: "width"
        value: slot.layout.childLength(slot.width, slot.content ? slot.content.implicitWidth : 0)
    }
    Binding {
        when: slot.content !== null
        target: slot.content
        property: "height"
        value: slot.layout.childLength(slot.height, slot.content ? slot.content.implicitHeight : 0)
    }
    Binding {
        when: slot.content !== null
        target: slot.content
        property: "x"
        value: slot.layout.alignedOffset(slot.width, slot.content ? slot.content.width : 0, slot.alignment, true)
    }
    Binding {
        when: slot.content !== null
        target: slot.content
        property: "y"
        value: slot.layout.alignedOffset(slot.height, slot.content ? slot.content.height : 0, slot.alignment, false)
    }
}
