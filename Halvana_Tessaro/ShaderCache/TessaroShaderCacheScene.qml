import QtQuick
import HalvanaKit.SlotViews
import Tessaro.Effects
import Tessaro.Music
import Tessaro.NotchSurface
import Tessaro.Renderer

// What a newcomer's first sneak peeks draw: the music's compact view, its
// cover's pulse and sneak peek, playing and paused; a plug-in's compact view
// and sneak peek with the separator. Each is drawn inside the layers the
// notch draws its content in (the content's blur, the outline's mask or a
// clip, the entrance's blur, fade and scale), through each phase of an
// entrance. Only the programs matter: software GL builds one per material,
// draw state and target, and the shader caches on disk keep them.
Item {
    id: root
    // A sample plug-in activity for the plug-in's views.
    required property HalvanaJSONPluginActivity activity
    property halvanaSlotGeometry slotGeometry
    // The step drawn: piece, phase, then playing or paused.
    property int step: 0
    readonly property var phases: [
        // content blur, masked, entrance blur, fade, scale
        [0.5, true, 0.5, 0.5, 0.9],
        [0, true, 0.5, 0.5, 0.9],
        [0, true, 0, 0.5, 0.9],
        [0, true, 0, 1, 1],
        [0, false, 0.5, 0.5, 0.9],
        [0, false, 0, 0.5, 0.9],
        [0, false, 0, 1, 1]
    ]
    readonly property int steps: 2 * phases.length * pieces.length
    readonly property int piece: Math.min(pieces.length - 1, Math.floor(step / (2 * phases.length)))
    readonly property var phase: phases[Math.floor(step / 2) % phases.length]
    readonly property bool playing: step % 2 === 0
    // The notch's fade blur (twice the surface's limit, as the surface draws it).
    readonly property real fadeBlurRadius: 16

    width: 988
    height: 524

    readonly property list<Component> pieces: [
        Component {
            Column {
                spacing: 4
                TessaroMusicLiveActivityView {
                    geometry: root.slotGeometry
                }
                Row {
                    TessaroMusicArtwork {
                        id: artwork
                        size: 24
                        cornerRadius: 7
                    }
                    FastBlur {
                        width: artwork.width
                        height: artwork.height
                        source: artwork
                        radius: 5
                        opacity: 0.5
                    }
                    TessaroWaveSpectrumLiveAppKit {
                        isPlaying: root.playing
                        hasUsableTrack: true
                        visualSize: 20
                    }
                }
                TessaroMusicSneakPeekView {
                    width: 300
                    height: 40
                    songName: "Halvana"
                    artistName: "Tessaro"
                    isPlaying: root.playing
                    slotGeometry: root.slotGeometry
                }
            }
        },
        Component {
            Column {
                spacing: 4
                HalvanaJSONPluginCompactLiveActivityView {
                    activity: root.activity
                }
                HalvanaJSONPluginSneakPeekView {
                    activity: root.activity
                    model.panelWidth: 300
                    model.panelHeight: 40
                }
                TessaroSneakPeekSeparator {
                    width: 300
                    targetWidth: 280
                    growthDelayMs: 0
                    resetID: "cacheFill"
                }
            }
        }
    ]

    // The notch's body, the outline's mask.
    TessaroNotchGlassView {
        id: body
        width: 400
        height: 200
        path: "M 0 0 L 400 0 L 400 180 Q 400 200 380 200 L 20 200 Q 0 200 0 180 Z"
    }

    TessaroBlurLayer {
        y: body.height
        width: clipped.width
        height: clipped.height
        radius: root.fadeBlurRadius
        amount: root.phase[0]
        Item {
            id: clipped
            width: body.width
            height: body.height
            layer.enabled: root.phase[1]
            layer.effect: OpacityMask { maskSource: body.texture }
            clip: !root.phase[1]
            Item {
                width: entering.width
                height: entering.height
                opacity: root.phase[3]
                scale: root.phase[4]
                TessaroBlurLayer {
                    id: entering
                    width: band.width
                    height: band.height
                    radius: root.fadeBlurRadius
                    amount: root.phase[2]
                    Item {
                        id: band
                        width: shown.width
                        height: shown.height
                        clip: true
                        Loader {
                            id: shown
                            sourceComponent: root.pieces[root.piece]
                        }
                    }
                }
            }
        }
    }
}
