import QtQuick
import HalvanaKit.SlotViews

// Scales its content about an anchor by the geometry's compact scale.
Item {
    id: root
    property halvanaSlotGeometry geometry
    property int anchorPoint: Item.Center
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
        scale: root.geometry.liveActivityScale
        transformOrigin: root.anchorPoint
    }
}
