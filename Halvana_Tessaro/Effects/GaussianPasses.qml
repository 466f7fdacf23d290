import QtQuick

// A separable Gaussian blur of `source` in two passes, its result drawn over
// the item's rectangle grown by `extent` on every side (the transparent
// border). The horizontal pass goes into a layer with `extent` of clear rows
// above and below; the vertical pass draws from it. `tinted` draws the
// blurred alpha in `color` instead (a shadow).
Item {
    id: root
    property Item source
    // In pixels of the item; the kernel is cut at `extent`.
    property real deviation: 0
    property real extent: 0
    property bool tinted: false
    property color color: "black"

    readonly property real dpr: Screen.devicePixelRatio
    // Whole pixels, so that each output pixel lands on a texel centre.
    readonly property int pad: Math.ceil(extent)
    // The kernel for the deviation in device pixels, cut at `extent`: up to
    // twelve pairs of texels a side; a wider kernel spaces its weights.
    readonly property int reach: Math.ceil(extent * dpr)
    readonly property real spacing: Math.max(1, reach / 24)
    readonly property real pairs: Math.ceil(Math.min(reach, 24) / 2)
    readonly property vector4d gauss: {
        const sigma = Math.max(1e-3, deviation * dpr / spacing)
        const ratio = Math.exp(-0.5 / (sigma * sigma))
        return Qt.vector4d(1, ratio, ratio * ratio, 0)
    }

    EffectTexture {
        id: input
        item: root.source
        textureSize.width: input.isTexture || !root.source ? 0 : TextureSides.side(root.source.width * root.dpr)
        textureSize.height: input.isTexture || !root.source ? 0 : TextureSides.side(root.source.height * root.dpr)
    }

    ShaderEffect {
        id: horizontal
        x: -root.pad
        width: root.width + 2 * root.pad
        height: root.height
        visible: false
        blending: false
        property Item source: input.texture
        readonly property vector4d sourceRect: Qt.vector4d(-root.pad / Math.max(1, root.width), 0,
                                                           width / Math.max(1, root.width), 1)
        readonly property size texels: input.texels
        readonly property point texelStep: Qt.point(1 / Math.max(1, root.width * root.dpr), 0)
        readonly property vector4d gauss: root.gauss
        readonly property real pairs: root.pairs
        readonly property real spacing: root.spacing
        readonly property color tint: "transparent"
        readonly property real tinted: 0
        layer.enabled: true
        layer.smooth: true
        layer.sourceRect: Qt.rect(0, -root.pad, width, height + 2 * root.pad)
        layer.textureSize.width: TextureSides.side(width * root.dpr)
        layer.textureSize.height: TextureSides.side((height + 2 * root.pad) * root.dpr)
        vertexShader: "qrc:/qt/qml/Tessaro/Effects/shaders/blur.vert.qsb"
        fragmentShader: "qrc:/qt/qml/Tessaro/Effects/shaders/blur.frag.qsb"
    }

    ShaderEffect {
        x: -root.pad
        y: -root.pad
        width: horizontal.width
        height: root.height + 2 * root.pad
        property Item source: horizontal
        readonly property vector4d sourceRect: Qt.vector4d(0, 0, 1, 1)
        readonly property size texels: Qt.size(horizontal.layer.textureSize.width, horizontal.layer.textureSize.height)
        readonly property point texelStep: Qt.point(0, 1 / Math.max(1, height * root.dpr))
        readonly property vector4d gauss: root.gauss
        readonly property real pairs: root.pairs
        readonly property real spacing: root.spacing
        readonly property color tint: root.color
        readonly property real tinted: root.tinted ? 1 : 0
        vertexShader: horizontal.vertexShader
        fragmentShader: horizontal.fragmentShader
    }
}
