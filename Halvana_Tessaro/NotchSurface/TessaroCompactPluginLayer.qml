import QtQuick
import Tessaro.Motion
import Tessaro.NotchSurface

// The compact view of a plug-in activity. A new source rebinds the view in
// place; the fade enters anew: at once, blurred, from a smaller scale.
TessaroBlurLayer {
    id: root
    required property TessaroNotchSurfaceState surface
    objectName: "compactLayer"
    width: compactPlugin.width
    height: compactPlugin.height
    radius: 2 * surface.appearance.blurRadiusLimit
    amount: fade.blur.value / surface.appearance.compactFade.blurRadius
    scale: surface.appearance.compactPillScale * fade.scaleFactor.value
    opacity: fade.opacity.value

    TessaroDelayedBlurFade {
        id: fade
        isActive: true
        resetID: root.surface.content.contentIdentity
        timing: root.surface.appearance.compactFade
    }
    TessaroPluginCompactPresentation {
        id: compactPlugin
        objectName: "compactPlugin"
        // The view sizes itself to the compact panel; it is centred on the notch.
        activity: root.surface.content.pluginActivity
    }
}
