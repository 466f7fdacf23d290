import QtQuick
import Tessaro.Music
import Tessaro.NotchSurface
import Tessaro.Renderer

// The notch's shadow as its first hover draws it, the textures a first
// sneak peek and lake draw, and the views a first lake and music sneak peek
// show, drawn where nothing of it can be seen (the panel puts this item
// outside its window) so that their GL programs are built while the panel
// is idle: faded and smaller as they enter, then at rest.
Item {
    id: root
    required property TessaroNotchSurfaceState surface
    // The step drawn: the view, then its phase.
    property int step: 0
    readonly property int steps: views.length * phases.length
    readonly property var phases: [
        // the notch content's blur, the view's blur, fade and scale
        [0.5, 1, 0.5, 0.9],
        [0, 0.5, 0.5, 0.95],
        // sharp, still fading in
        [0, 0, 0.5, 0.95],
        [0, 0, 1, 1]
    ]
    readonly property var phase: phases[step % phases.length]
    // One view a step, so that no frame builds them all.
    readonly property int view: Math.min(views.length - 1, Math.floor(step / phases.length))
    readonly property list<Component> views: [pluginLake, musicSneakPeek, musicLake]
    readonly property real fadeBlurRadius: 2 * surface.appearance.blurRadiusLimit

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

    // Each view as the notch draws it while it opens: inside the content's
    // blur and clip, inside its own fade (the plug-in's lake blurs a copy
    // made once), then at rest. The panel gives the plug-in's lake a sample.
    // qmllint disable unqualified
    Component {
        id: pluginLake
        TessaroBlurLayer {
            width: lake.width
            height: lake.height
            radius: root.fadeBlurRadius
            blursOnce: true
            amount: root.phase[1]
            opacity: root.phase[2]
            scale: root.phase[3]
            TessaroJSONPluginLakeView {
                id: lake
                objectName: "warmUpPluginLake"
                isPill: root.surface.appearance.usesExternalPill
            }
        }
    }
    Component {
        id: musicSneakPeek
        Item {
            width: peek.width
            height: peek.height
            opacity: root.phase[2]
            scale: root.phase[3]
            TessaroBlurLayer {
                anchors.fill: parent
                radius: root.fadeBlurRadius
                amount: root.phase[1]
                Item {
                    anchors.fill: parent
                    clip: true
                    TessaroMusicSneakPeekView {
                        id: peek
                        objectName: "warmUpMusicSneakPeek"
                        width: implicitWidth
                        height: implicitHeight
                        songName: "Halvana Tessaro"
                        artistName: "Halvana"
                        isPlaying: true
                        slotGeometry: root.surface.appearance.musicSlotGeometry
                        usesExternalPill: root.surface.appearance.usesExternalPill
                    }
                    TessaroSneakPeekSeparator {
                        z: 1
                        width: parent.width
                        targetWidth: parent.width - 20
                        growthDelayMs: 0
                        resetID: "warmUp"
                    }
                }
            }
        }
    }
    Component {
        id: musicLake
        TessaroBlurLayer {
            width: player.width
            height: player.height
            radius: root.fadeBlurRadius
            amount: root.phase[1]
            opacity: root.phase[2]
            scale: root.phase[3]
            TessaroMirelMusicView {
                id: player
                objectName: "warmUpMusicLake"
            }
        }
    }
    // qmllint enable unqualified
    TessaroBlurLayer {
        id: opening
        // Left of the textures, farther still from the window.
        x: -140 - width
        width: Math.max(1, shown.width)
        height: Math.max(1, shown.height)
        radius: root.fadeBlurRadius
        amount: root.phase[0]
        Item {
            anchors.fill: parent
            clip: true
            Loader {
                id: shown
                objectName: "warmUpView"
                sourceComponent: root.views[root.view]
            }
        }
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
