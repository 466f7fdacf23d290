import QtQuick

// `source` kept where `maskSource` is opaque, in proportion to its alpha;
// `invert` keeps it where the mask is clear instead.
ShaderEffect {
    id: root
    property Item source
    property Item maskSource
    property bool invert: false

    EffectTexture {
        id: sourceTexture
        item: root.source
    }
    EffectTexture {
        id: maskTexture
        item: root.maskSource
    }
    // What the shader reads.
    readonly property Item sourceImage: sourceTexture.texture
    readonly property Item maskImage: maskTexture.texture
    readonly property real inverted: invert ? 1 : 0
    fragmentShader: "qrc:/qt/qml/Tessaro/Effects/shaders/opacitymask.frag.qsb"
}
