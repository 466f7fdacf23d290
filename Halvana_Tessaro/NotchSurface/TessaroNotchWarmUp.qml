import QtQuick
import Tessaro.Effects
import Tessaro.Music
import Tessaro.NotchSurface
import Tessaro.Renderer

// What the notch's first hover, sneak peeks and lake draw, made and drawn
// once each where nothing of it can be seen (the panel puts this item
// outside its window), so that their GL programs are built while the panel
// is idle. Software GL builds a program for each target it draws into: each
// piece is drawn straight into the window and through a masked layer as the
// notch's content is: blurred, faded and smaller (as it enters), sharp and faded,
// then sharp and opaque at its full size (at rest, where opaque parts draw
// without blending).
Item {
    id: root
    required property TessaroNotchSurfaceState surface
    // A sample plug-in activity for the plug-in's views.
    required property HalvanaJSONPluginActivity activity
    // The step drawn: piece `step / 3` in the phase `step % 3`.
    property int step: 0
    readonly property int steps: 3 * pieces.length
    readonly property int piece: Math.min(pieces.length - 1, Math.floor(step / 3))
    readonly property real blur: step % 3 === 0 ? 0.5 : 0
    readonly property real fade: step % 3 === 2 ? 1 : 0.5
    // Entering views grow into place.
    readonly property real growth: step % 3 === 2 ? 1 : 0.9
    readonly property real fadeBlurRadius: 2 * surface.appearance.blurRadiusLimit

    width: 988
    height: 524
    enabled: false

    // Not bound components: Qt 6.4 refuses to make those from a Loader, and
    // the pieces would silently never be drawn.
    // qmllint disable unqualified
    readonly property list<Component> pieces: [
        // The hover: the notch's shadow, a cached blur of the body drawn at
        // half size and faded.
        Component {
            Item {
                width: body.width / 2
                height: body.height / 2
                scale: 2
                transformOrigin: Item.TopLeft
                opacity: root.fade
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
        },
        // The music's compact view, its cover's pulse and playing waveform,
        // and its sneak peek.
        Component {
            Column {
                TessaroMusicLiveActivityView {
                    geometry: root.surface.appearance.musicSlotGeometry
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
                        opacity: root.fade
                    }
                    TessaroWaveSpectrumLiveAppKit {
                        isPlaying: true
                        hasUsableTrack: true
                        visualSize: 20
                    }
                }
                TessaroMusicSneakPeekView {
                    width: 300
                    height: 40
                    songName: "Halvana"
                    artistName: "Tessaro"
                    isPlaying: true
                    slotGeometry: root.surface.appearance.musicSlotGeometry
                }
            }
        },
        // A plug-in's compact view and sneak peek with its separator.
        Component {
            Column {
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
                    resetID: "warmUp"
                }
            }
        }
    ]
    // qmllint enable unqualified

    // The notch's body: the shadow's source and the content's mask.
    TessaroNotchGlassView {
        id: body
        width: root.surface.outline.viewWidth
        height: root.surface.outline.viewHeight
        liquidGlass: root.surface.appearance.isLiquidGlass
        path: root.surface.outline.shapePath
        materialOpacity: root.surface.appearance.glassMaterialOpacity
        tintOpacity: root.surface.appearance.glassTintOpacity
    }

    Row {
        y: body.height
        Item {
            width: direct.width
            height: direct.height
            clip: true
            TessaroBlurLayer {
                id: direct
                width: directPiece.width
                height: directPiece.height
                radius: root.fadeBlurRadius
                amount: root.blur
                opacity: root.fade
                scale: root.growth
                Loader {
                    id: directPiece
                    objectName: "warmUpPiece"
                    sourceComponent: root.pieces[root.piece]
                }
            }
        }
        Item {
            width: masked.width
            height: masked.height
            layer.enabled: true
            // qmllint disable unqualified
            layer.effect: OpacityMask { maskSource: body.texture }
            // qmllint enable unqualified
            TessaroBlurLayer {
                id: masked
                width: maskedPiece.width
                height: maskedPiece.height
                radius: root.fadeBlurRadius
                amount: root.blur
                opacity: root.fade
                scale: root.growth
                Loader {
                    id: maskedPiece
                    // The shadow is drawn outside the content's mask only.
                    sourceComponent: root.piece > 0 ? root.pieces[root.piece] : null
                }
            }
        }
    }
}
