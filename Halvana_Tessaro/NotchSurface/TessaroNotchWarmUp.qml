import QtQuick
import Tessaro.Music
import Tessaro.NotchSurface

// The notch's shadow as its first hover draws it, and the textures a first
// sneak peek and lake draw, drawn where nothing of it can be seen (the panel
// puts this item outside its window) so that their GL programs are built
// while the panel is idle: faded and smaller as they enter, then at rest.
Item {
    id: root
    required property TessaroNotchSurfaceState surface
    // The phase drawn: 0 entering, 1 at rest.
    property int step: 0
    readonly property int steps: 2

    width: body.width
    height: body.height
    enabled: false

    // As the notch draws it, entering, then at rest.
    TessaroNotchShadow {
        objectName: "warmUpShadow"
        z: 1
        anchors.fill: body
        topCornerRadius: body.topCornerRadius
        bottomCornerRadius: body.bottomCornerRadius
        pill: body.pill
        blurRadius: root.surface.shadow.blurRadius
        // Under an opaque body nothing of it shows inside the outline.
        hollow: body.color.a >= 1
        scale: root.step === 0 ? 0.9 : 1
        opacity: root.step === 0 ? 0.5 : 1
    }

    // The textures a first sneak peek draws, as it draws them: a symbol from
    // Qt's texture atlas (a power-of-two layer stands in: the atlas itself
    // would be made at start and kept) and the waveform (a painted texture),
    // unclipped and clipped (Qt makes another program for a clipped draw and
    // software GL builds its code apart), faded as they enter, then whole.
    // The drawing process's code for these never served the panel.
    component FirstUseTextures: Row {
        property int step
        opacity: step === 0 ? 0.5 : 1
        Rectangle {
            width: 16
            height: 16
            radius: 3
            layer.enabled: true
            layer.smooth: true
        }
        TessaroWaveSpectrumLiveAppKit {
            visualSize: 20
            hasUsableTrack: true
        }
    }
    component ClippedAndNot: Column {
        id: pair
        property int step
        FirstUseTextures {
            step: pair.step
        }
        Item {
            width: 36
            height: 20
            clip: true
            FirstUseTextures {
                step: pair.step
            }
        }
    }
    // Left of the body, farther from the window: into the window, and into
    // a layer as a view blurring in draws them.
    ClippedAndNot {
        x: -40
        step: root.step
    }
    Item {
        x: -80
        width: 36
        height: 40
        layer.enabled: true
        ClippedAndNot {
            step: root.step
        }
    }

    // Drawn first, the shadow under it, as the surface draws them.
    TessaroNotchGlassView {
        id: body
        blend: TessaroNotchOutline.Under
        width: root.surface.outline.viewWidth
        height: root.surface.outline.viewHeight
        liquidGlass: root.surface.appearance.isLiquidGlass
        topCornerRadius: root.surface.outline.topCornerRadius
        bottomCornerRadius: root.surface.outline.bottomCornerRadius
        pill: root.surface.appearance.usesExternalPill
        materialOpacity: root.surface.appearance.glassMaterialOpacity
        tintOpacity: root.surface.appearance.glassTintOpacity
    }
}
