import QtQuick

// A layer's effect that dissolves its item towards the top and bottom edges:
// the alpha at each edge (1 draws that edge as it is) rising to 1 over
// `fadeLength` points. Drawn in the one pass that draws the layer, without a
// mask to draw and sample.
ShaderEffect {
    property real topAlpha: 1
    property real bottomAlpha: 1
    property real fadeLength: 0
    // The item's layer, as a layer's effect is given it.
    property var source
    readonly property real fade: height > 0 ? fadeLength / height : 0
    fragmentShader: "qrc:/qt/qml/Tessaro/Effects/shaders/edgefade.frag.qsb"
}
