import QtQuick
import Tessaro.Effects
import Tessaro.NotchSurface

// The shadow of the notch's body: a blur of a fixed radius. Cached: a hover
// only scales and fades it, so the blur is drawn again only when the outline
// changes. Drawn at a quarter of the size from the outline's own copy (its
// fringe a texel wide there): so soft a blur loses nothing, and while the
// outline moves it is drawn again at every frame. The body draws itself over it.
Item {
    id: root
    required property TessaroNotchOutline body
    required property real blurRadius
    readonly property real reduction: 4
    width: body.width / reduction
    height: body.height / reduction
    scale: reduction
    transformOrigin: Item.TopLeft

    TessaroNotchOutline {
        id: outline
        width: root.body.width
        height: root.body.height
        visible: false
        topCornerRadius: root.body.topCornerRadius
        bottomCornerRadius: root.body.bottomCornerRadius
        pill: root.body.pill
        color: root.body.color
        fringe: root.reduction
    }
    ShaderEffectSource {
        id: copy
        anchors.fill: parent
        sourceItem: outline
        textureSize.width: Math.max(1, Math.ceil(width))
        textureSize.height: Math.max(1, Math.ceil(height))
        visible: false
    }
    DropShadow {
        objectName: "notchShadow"
        anchors.fill: parent
        source: copy
        cached: true
        drawsSource: false
        // The deviation of the full-size blur, in the copy's pixels.
        radius: (root.blurRadius + 2) / root.reduction - 1
        color: "black"
    }
}
