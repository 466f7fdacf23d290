pragma ComponentBehavior: Bound
import QtQuick
import Tessaro.Motion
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
        // Hosting starts once the scene is complete, with all its inputs.
        delegate: TessaroExtensionScenePresentation {
            id: compactExtension
            required property string modelData
            readonly property string identity: modelData
            // Held here: when the layer goes (a source change, the quit) its
            // names are gone before this delegate's last bindings run. Its
            // going reaches the content without a handler of its own.
            readonly property TessaroNotchSurfaceState surface: root.surface
            readonly property TessaroNotchSurfaceContent content: surface ? surface.content : null
            objectName: "compactExtension"
            // The outline's body, not the whole panel: what the author
            // lays out edge to edge stays inside the notch.
            x: content ? content.extensionSceneX : 0
            width: content ? content.extensionSceneWidth : root.width
            height: root.height
            scene: TessaroExtensionHosting.TessaroHostedExtensionScene.liveActivityCompact
            reportsReady: true
            bundleIdentifier: content ? content.sourceExtensionBundle : ""
            activityIdentifier: content ? content.sourceExtensionActivity : ""
            liquidGlass: surface ? surface.appearance.isLiquidGlass : false
            host: surface ? surface.extensionHost : null
            onReady: {
                if (content)
                    content.extensionCompactReported(identity)
            }
            // A new scene starts not ready: its report comes with a frame, later,
            // from the extension's process.
            Component.onCompleted: {
                if (content)
                    content.extensionCompactAppeared(compactExtension, identity)
            }
        }
    }
}
