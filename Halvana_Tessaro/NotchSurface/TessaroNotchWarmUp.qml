import QtQuick
import Tessaro.Effects
import Tessaro.NotchSurface

// The notch's shadow as its first hover draws it, drawn where nothing of it
// can be seen (the panel puts this item outside its window) so that its GL
// programs are built while the panel is idle: faded and smaller as it
// enters, then at rest.
Item {
    id: root
    required property TessaroNotchSurfaceState surface
    // The phase drawn: 0 entering, 1 at rest.
    property int step: 0
    readonly property int steps: 2

    width: body.width
    height: body.height
    enabled: false

    // As the notch draws it: a cached blur of the body at half size.
    Item {
        objectName: "warmUpShadow"
        z: -1
        width: body.width / 2
        height: body.height / 2
        scale: root.step === 0 ? 1.8 : 2
        transformOrigin: Item.TopLeft
        opacity: root.step === 0 ? 0.5 : 1
        ShaderEffectSource {
            id: shadowSource
            anchors.fill: parent
            sourceItem: body
            textureSize.width: Math.max(1, Math.ceil(width))
            textureSize.height: Math.max(1, Math.ceil(height))
            visible: false
        }
        DropShadow {
            anchors.fill: parent
            source: shadowSource
            cached: true
            radius: root.surface.shadow.blurRadius / 2
            color: "black"
        }
    }

    TessaroNotchGlassView {
        id: body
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
