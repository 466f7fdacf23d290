import QtQuick
import Tessaro.Motion
import Tessaro.Notch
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
    amount: fade.blur.value / surface.appearance.lakeFade.blurRadius
    scale: fade.scaleFactor.value
    opacity: fade.opacity.value

    TessaroDelayedBlurFade {
        id: fade
        isActive: root.surface.content.isPresented
        resetID: "pluginLake"
        timing: root.surface.appearance.lakeFade
    }
    Loader {
        id: pluginLake
        objectName: "pluginLakeContent"
        source: "qrc:/qt/qml/Tessaro/Renderer/Lake/qml/TessaroJSONPluginLakeView.qml"
        onLoaded: {
            const lake = item as TessaroJSONPluginLakeView
            lake.lakeWidth = Qt.binding(() => root.surface.content.pluginLakeWidth)
            lake.lakeHeight = Qt.binding(() => root.surface.content.pluginLakeHeight)
            lake.isPill = Qt.binding(() => root.surface.appearance.usesExternalPill)
            lake.bottomHeightReported.connect((height) => root.surface.setPluginLakeBottomHeight(height))
        }
    }
}
