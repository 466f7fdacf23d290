import QtQuick
import Tessaro.Motion
import Tessaro.NotchSurface
import Tessaro.Renderer

// A plug-in's lake, faded in while presented and out while it closes; its
// bottom section's height grows the notch.
TessaroBlurLayer {
    id: root
    required property TessaroNotchSurfaceState surface
    objectName: "pluginLakeLayer"
    width: pluginLake.width
    height: pluginLake.height
    radius: 2 * surface.appearance.blurRadiusLimit
    blursOnce: true
    amount: fade.blur.value / surface.appearance.lakeFade.blurRadius
    scale: fade.scaleFactor.value
    opacity: fade.opacity.value

    TessaroDelayedBlurFade {
        id: fade
        isActive: root.surface.content.isPresented
        resetID: "pluginLake"
        timing: root.surface.appearance.lakeFade
    }
    TessaroJSONPluginLakeView {
        id: pluginLake
        lakeWidth: root.surface.content.pluginLakeWidth
        lakeHeight: root.surface.content.pluginLakeHeight
        isPill: root.surface.appearance.usesExternalPill
        onBottomHeightReported: (height) => root.surface.setPluginLakeBottomHeight(height)
    }
}
