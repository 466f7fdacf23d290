import QtQuick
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
