import QtQuick

// The shadow of `source`: its alpha blurred by `radius`, in `color`, moved by
// the offsets, with the source drawn over it. The deviation follows the
// Gaussian blur it replaces: (radius + 1) / 3.3333, cut at `radius`.
// `cached` keeps the drawn result in a texture, so that a change of the
// shadow's opacity or scale does not blur again. Without `drawsSource` only
// the shadow is drawn (for a source that draws itself over it anyway).
Item {
    id: root
    property Item source
    property real radius: 0
    property color color: "black"
    property real horizontalOffset: 0
    property real verticalOffset: 0
    property bool cached: false
    property bool drawsSource: true

    readonly property int reach: Math.ceil(root.radius)
    // What the shadow covers, around the item.
    readonly property rect area: Qt.rect(-reach + Math.min(0, Math.round(horizontalOffset)),
                                         -reach + Math.min(0, Math.round(verticalOffset)),
                                         width + 2 * reach + Math.abs(Math.round(horizontalOffset)),
                                         height + 2 * reach + Math.abs(Math.round(verticalOffset)))

    Item {
        id: drawn
        anchors.fill: parent

        GaussianPasses {
            x: Math.round(root.horizontalOffset)
            y: Math.round(root.verticalOffset)
            width: parent.width
            height: parent.height
            // One copy of a plain source for the blur and the drawing over it.
            source: sourceTexture.texture
            deviation: (root.radius * Screen.devicePixelRatio + 1) / 3.3333 / Screen.devicePixelRatio
            extent: root.radius
            tinted: true
            color: root.color
        }
        ShaderEffect {
            anchors.fill: parent
            visible: root.drawsSource
            property Item source: sourceTexture.texture
        }
    }
    ShaderEffectSource {
        x: root.area.x
        y: root.area.y
        width: root.area.width
        height: root.area.height
        visible: root.cached
        sourceItem: root.cached ? drawn : null
        sourceRect: root.area
        hideSource: true
    }
    EffectTexture {
        id: sourceTexture
        item: root.source
    }
}
