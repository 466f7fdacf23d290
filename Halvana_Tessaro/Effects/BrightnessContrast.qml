import QtQuick

// `source` with its brightness moved: above 0 towards white, below towards
// black, by the amount given (-1 … 1).
ShaderEffect {
    id: root
    property Item source
    property real brightness: 0

    EffectTexture {
        id: sourceTexture
        item: root.source
    }
    readonly property Item sourceImage: sourceTexture.texture
    fragmentShader: "qrc:/qt/qml/Tessaro/Effects/shaders/brightness.frag.qsb"
}
