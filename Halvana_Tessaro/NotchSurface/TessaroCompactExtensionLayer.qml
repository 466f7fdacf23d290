pragma ComponentBehavior: Bound
import QtQuick
import Tessaro.Motion
import Tessaro.Notch
import Tessaro.NotchSurface
import Tessaro.ExtensionHosting

// An extension's compact scene, held back until it reports ready. Each
// extension activity gets a scene of its own, which reports for its identity.
TessaroBlurLayer {
    id: root
    required property TessaroNotchSurfaceState surface
    objectName: "compactExtensionLayer"
    width: surface.content.compactWidth
    height: surface.content.compactHeight
    radius: 2 * surface.appearance.blurRadiusLimit
    amount: fade.blur.value / surface.appearance.compactFade.blurRadius
    scale: surface.appearance.compactPillScale * fade.scaleFactor.value
    opacity: fade.opacity.value

    TessaroDelayedBlurFade {
        id: fade
        isActive: root.surface.content.extensionCompactReady
        resetID: root.surface.content.contentIdentity
        timing: root.surface.appearance.compactFade
    }
    Repeater {
        model: [root.surface.content.idleIdentity]
        delegate: Loader {
            id: compactExtension
            required property string modelData
            readonly property string identity: modelData
            objectName: "compactExtension"
            width: root.width
            height: root.height
            source: "TessaroExtensionScenePresentation.qml"
            onLoaded: {
                root.surface.content.extensionCompactAppeared()
                item.scene = TessaroExtensionHosting.TessaroHostedExtensionScene.liveActivityCompact
                item.reportsReady = true
                item.bundleIdentifier = Qt.binding(() => root.surface.content.sourceExtensionBundle)
                item.activityIdentifier = Qt.binding(() => root.surface.content.sourceExtensionActivity)
                item.liquidGlass = Qt.binding(() => root.surface.appearance.isLiquidGlass)
                item.ready.connect(() => root.surface.content.extensionCompactReported(compactExtension.identity))
                // Last: hosting starts once the other inputs are set.
                item.host = root.surface.extensionHost
            }
            Component.onDestruction: root.surface.content.extensionCompactDisappeared(identity)
        }
    }
}
