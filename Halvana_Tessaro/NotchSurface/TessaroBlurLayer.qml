import QtQuick
import Tessaro.Effects

// Content drawn sharp with a blurred copy over it whose opacity stands for
// the blur. The blur's radius stays fixed: an animated radius would rebuild
// the effect at every frame.
Item {
    id: root
    // 0 sharp, 1 blurred by `radius`.
    property real amount: 0
    property real radius: 16
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }
    // The blur is drawn from a copy of half the size, which so soft a blur
    // cannot show, for a quarter of the pixels at every frame of a fade. The
    // copy draws only while the content blurs.
    ShaderEffectSource {
        id: halfSize
        width: holder.width / 2
        height: holder.height / 2
        visible: false
        sourceItem: root.amount > 0.01 ? holder : null
        textureSize.width: Math.max(1, Math.ceil(width))
        textureSize.height: Math.max(1, Math.ceil(height))
    }
    // Made only while it shows: the notch builds its layers anew for each
    // activity it shows, and most of them never blur. Not a bound component:
    // Qt 6.4 refuses to make one from a Loader inside a delegate, and the
    // blur would silently never show.
    Loader {
        width: holder.width / 2
        height: holder.height / 2
        scale: 2
        transformOrigin: Item.TopLeft
        active: root.amount > 0.01
        // qmllint disable unqualified
        sourceComponent: FastBlur {
            objectName: "blurCopy"
            source: halfSize
            radius: root.radius / 2
            opacity: Math.min(1, Math.max(0, root.amount))
        }
        // qmllint enable unqualified
    }
}
