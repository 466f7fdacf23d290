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
    readonly property var kernel: weights(deviation * dpr, Math.ceil(extent * dpr))

    // The kernel for `sigma` (device pixels) cut at `reach`: the middle
    // weight and up to twelve taps a side, each the sum of two neighbouring
    // texels read in one go between them. Wider kernels space their texels.
    function weights(sigma, reach) {
        const pairs = 12
        const spacing = Math.max(1, reach / (2 * pairs))
        const count = Math.min(reach, 2 * pairs)
        const w = []
        let total = 0
        for (let i = 0; i <= count + 1; ++i) {
            const x = i * spacing
            w.push(i > count ? 0 : sigma > 0 ? Math.exp(-x * x / (2 * sigma * sigma)) : (i === 0 ? 1 : 0))
            if (i <= count)
                total += i === 0 ? w[i] : 2 * w[i]
        }
        const taps = []
        for (let i = 1; i <= count; i += 2) {
            const sum = w[i] + w[i + 1]
            taps.push(sum > 0 ? spacing * (i * w[i] + (i + 1) * w[i + 1]) / sum : 0, sum / total)
        }
        while (taps.length < 4 * 6)
            taps.push(0, 0)
        const v = []
        for (let k = 0; k < 6; ++k)
            v.push(Qt.vector4d(taps[4 * k], taps[4 * k + 1], taps[4 * k + 2], taps[4 * k + 3]))
        return { centre: w[0] / total, taps: v }
    }

    EffectTexture {
        id: input
        item: root.source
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
        readonly property real centre: root.kernel.centre
        readonly property vector4d taps0: root.kernel.taps[0]
        readonly property vector4d taps1: root.kernel.taps[1]
        readonly property vector4d taps2: root.kernel.taps[2]
        readonly property vector4d taps3: root.kernel.taps[3]
        readonly property vector4d taps4: root.kernel.taps[4]
        readonly property vector4d taps5: root.kernel.taps[5]
        readonly property color tint: "transparent"
        readonly property real tinted: 0
        layer.enabled: true
        layer.smooth: true
        layer.sourceRect: Qt.rect(0, -root.pad, width, height + 2 * root.pad)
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
        readonly property size texels: Qt.size(Math.ceil(width * root.dpr), Math.ceil(height * root.dpr))
        readonly property point texelStep: Qt.point(0, 1 / Math.max(1, height * root.dpr))
        readonly property real centre: root.kernel.centre
        readonly property vector4d taps0: root.kernel.taps[0]
        readonly property vector4d taps1: root.kernel.taps[1]
        readonly property vector4d taps2: root.kernel.taps[2]
        readonly property vector4d taps3: root.kernel.taps[3]
        readonly property vector4d taps4: root.kernel.taps[4]
        readonly property vector4d taps5: root.kernel.taps[5]
        readonly property color tint: root.color
        readonly property real tinted: root.tinted ? 1 : 0
        vertexShader: horizontal.vertexShader
        fragmentShader: horizontal.fragmentShader
    }
}
