import QtQuick
import HalvanaKit.SlotViews
import Tessaro.Effects
import Tessaro.Motion
import Tessaro.Music
import Tessaro.NotchSurface
import Tessaro.Renderer

// What a newcomer's first sneak peeks draw: the music's compact view, its
// cover's pulse and sneak peek, playing and paused; a plug-in's compact view
// and sneak peek with the separator. Each is drawn inside the layers the
// notch draws its content in (the content's blur, the clip and the erasure
// outside the outline, the entrance's blur, fade and scale), through each phase of an
// entrance. Only the programs matter: software GL builds one per material,
// draw state and target, and the shader caches on disk keep them.
Item {
    id: root
    // A sample plug-in activity for the plug-in's views.
    required property HalvanaJSONPluginActivity activity
    property halvanaSlotGeometry slotGeometry
    // The step drawn: piece, box, then phase; playing and paused by turns, in
    // the notch's layout and the pill's (a screen without a notch).
    property int step: 0
    readonly property bool playing: step % 2 === 0
    readonly property bool pill: step % 4 >= 2
    readonly property var phases: [
        // content blur, erased outside the outline, entrance blur, fade, scale; inside the clip the
        // view's own scale, blur and fade (a compact view's entrance)
        [0.5, true, 0.5, 0.5, 0.9, 1, 0, 1],
        [0.5, true, 0, 1, 1, 1, 0, 1],
        [0.5, false, 0, 1, 1, 1, 0, 1],
        [0, true, 0.5, 0.5, 0.9, 1, 0, 1],
        [0, true, 0, 0.5, 0.9, 1, 0, 1],
        [0, true, 0, 1, 1, 1, 0, 1],
        [0, false, 0.5, 0.5, 0.9, 1, 0, 1],
        [0, false, 0, 0.5, 0.9, 1, 0, 1],
        [0, false, 0, 1, 1, 1, 0, 1],
        // The view scaled inside its clip, as the pill's views are on a screen
        // without a notch (Qt draws scaled text unbatched), at rest and entering.
        [0, true, 0, 1, 1, 0.9, 0, 1],
        [0, false, 0, 1, 1, 0.9, 0, 1],
        [0.5, false, 0, 1, 1, 0.9, 0, 1],
        [0, true, 0, 1, 1, 0.9, 0.5, 0.5],
        [0, false, 0, 1, 1, 0.9, 0.5, 0.5],
        [0, false, 0, 1, 1, 0.9, 0, 0.5]
    ]
    // Software GL builds other code for a texture whose side is a power of
    // two: the layers are drawn in sizes with each kind of side, whole and
    // halved (the blurs draw from a copy of half the size).
    readonly property var boxes: [Qt.size(300, 64), Qt.size(256, 50), Qt.size(256, 64), Qt.size(300, 50)]
    readonly property int stepsPerPiece: phases.length * boxes.length
    readonly property int steps: stepsPerPiece * pieces.length
    readonly property int piece: Math.min(pieces.length - 1, Math.floor(step / stepsPerPiece))
    readonly property size box: boxes[Math.floor(step / phases.length) % boxes.length]
    readonly property var phase: phases[step % phases.length]
    // The notch's fade blur (twice the surface's limit, as the surface draws it).
    readonly property real fadeBlurRadius: 16

    width: TessaroSizes.panelWidth
    height: TessaroSizes.panelHeight

    readonly property list<Component> pieces: [musicBoth, pluginBoth]
    // Unbound components reach the scene's ids: a bound one, made by a
    // Loader in Qt 6.4, never draws.
    // qmllint disable unqualified
    Component {
        id: musicBoth
        Column {
            spacing: 4
            Loader { sourceComponent: musicCompact }
            Loader { sourceComponent: musicSneakPeek }
        }
    }
    Component {
        id: pluginBoth
        Column {
            spacing: 4
            Loader { sourceComponent: pluginCompact }
            Loader { sourceComponent: pluginSneakPeek }
        }
    }
    // The music's compact view and its cover's pulse.
    Component {
        id: musicCompact
        Row {
            TessaroMusicLiveActivityView {
                geometry: root.slotGeometry
            }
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
        }
    }
    Component {
        id: musicSneakPeek
        Row {
            TessaroWaveSpectrumLiveAppKit {
                isPlaying: root.playing
                hasUsableTrack: true
                visualSize: 20
            }
            TessaroMusicSneakPeekView {
                width: 300
                height: 40
                songName: "Halvana"
                artistName: "Tessaro"
                isPlaying: root.playing
                slotGeometry: root.slotGeometry
                usesExternalPill: root.pill
            }
        }
    }
    Component {
        id: pluginCompact
        HalvanaJSONPluginCompactLiveActivityView {
            activity: root.activity
        }
    }
    Component {
        id: pluginSneakPeek
        Column {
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
    // qmllint enable unqualified

    // The notch's body and shadow, drawn under the content as the surface
    // draws them, the shadow as it grows with the notch for a sneak peek.
    TessaroNotchGlassView {
        id: body
        z: 1
        y: root.box.height
        width: root.box.width
        height: root.box.height
        blend: TessaroNotchOutline.Under
        topCornerRadius: 6
        bottomCornerRadius: 10
        pill: root.pill
    }
    TessaroNotchShadow {
        z: 2
        anchors.fill: body
        topCornerRadius: body.topCornerRadius
        bottomCornerRadius: body.bottomCornerRadius
        pill: body.pill
        blurRadius: 20
        opacity: root.phase[3]
    }

    TessaroBlurLayer {
        y: root.box.height
        width: clipped.width
        height: clipped.height
        radius: root.fadeBlurRadius
        amount: root.phase[0]
        Item {
            id: clipped
            width: body.width
            height: body.height
            clip: true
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
                        width: root.box.width
                        height: root.box.height
                        clip: true
                        TessaroBlurLayer {
                            width: shown.width
                            height: shown.height
                            radius: root.fadeBlurRadius
                            scale: root.phase[5]
                            amount: root.phase[6]
                            opacity: root.phase[7]
                            Loader {
                                id: shown
                                sourceComponent: root.pieces[root.piece]
                            }
                        }
                    }
                }
            }
            // What of the box lies outside the outline, erased.
            TessaroNotchOutline {
                z: 1
                anchors.fill: parent
                visible: root.phase[1]
                blend: TessaroNotchOutline.Erase
                topCornerRadius: body.topCornerRadius
                bottomCornerRadius: body.bottomCornerRadius
                pill: body.pill
            }
        }
    }
}
