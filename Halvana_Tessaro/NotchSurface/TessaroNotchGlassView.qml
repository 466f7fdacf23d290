import QtQuick
import Tessaro.NotchSurface

// The notch body: opaque black, or the glass style. X11 has no backdrop
// blur: the material is a translucent fill. Glass is the dark tint over the
// material, with the material layer again over both at `materialOpacity`:
// three fills of one outline, drawn as the one colour they make together.
TessaroNotchOutline {
    id: root
    property bool liquidGlass: false
    property real materialOpacity: 0.6
    property real tintOpacity: 0.58
    readonly property color material: Qt.rgba(0.22, 0.22, 0.26, 0.55)
    readonly property bool opaque: color.a >= 1

    // `top` over `bottom`, both straight (not premultiplied).
    function over(top, bottom) {
        const a = top.a + bottom.a * (1 - top.a)
        if (a <= 0)
            return Qt.rgba(0, 0, 0, 0)
        const mix = (t, b) => (t * top.a + b * bottom.a * (1 - top.a)) / a
        return Qt.rgba(mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a)
    }
    color: liquidGlass
        ? over(Qt.rgba(material.r, material.g, material.b, material.a * materialOpacity),
               over(Qt.rgba(0, 0, 0, tintOpacity), material))
        : "black"
}
