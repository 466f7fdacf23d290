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
            // Held here: when the layer goes (a source change, the quit) its
            // names are gone before this delegate's last handlers run.
            readonly property TessaroNotchSurfaceState surface: root.surface
            readonly property TessaroNotchSurfaceContent content: surface ? surface.content : null
            objectName: "compactExtension"
            // The outline's body, not the whole panel: what the author
            // lays out edge to edge stays inside the notch.
            x: content ? content.extensionSceneX : 0
            width: content ? content.extensionSceneWidth : root.width
            height: root.height
            source: "TessaroExtensionScenePresentation.qml"
            onLoaded: {
                compactExtension.content.extensionCompactAppeared()
                item.scene = TessaroExtensionHosting.TessaroHostedExtensionScene.liveActivityCompact
                item.reportsReady = true
                item.bundleIdentifier = Qt.binding(() => compactExtension.content ? compactExtension.content.sourceExtensionBundle : "")
                item.activityIdentifier = Qt.binding(() => compactExtension.content ? compactExtension.content.sourceExtensionActivity : "")
                item.liquidGlass = Qt.binding(() => compactExtension.surface ? compactExtension.surface.appearance.isLiquidGlass : false)
                item.ready.connect(() => {
                    if (compactExtension.content)
                        compactExtension.content.extensionCompactReported(compactExtension.identity)
                })
                // Last: hosting starts once the other inputs are set.
                item.host = compactExtension.surface.extensionHost
            }
            Component.onDestruction: {
                if (content)
                    content.extensionCompactDisappeared(identity)
            }
        }
    }
}
