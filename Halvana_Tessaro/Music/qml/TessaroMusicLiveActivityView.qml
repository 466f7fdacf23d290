import QtQuick
import Tessaro.Effects
import HalvanaKit.SlotViews
import Tessaro.Motion
import Tessaro.Music

// The compact music activity: the cover in the left wing, the waveform in the right.
Item {
    id: root
    property TessaroMusicModel musicModel: TessaroMusicModel
    property halvanaSlotGeometry geometry
    readonly property real artworkSide: TessaroMusicViewValues.artworkVisualWidth(geometry)
    readonly property real waveSide: TessaroMusicViewValues.waveformVisualWidth(geometry)
    readonly property real imageBlur: blur.value
    readonly property real imageScale: pressScale.value
    property bool shown: false

    width: geometry.totalWidth
    height: geometry.height

    // A blur pulse on every track change after the view appeared.
    readonly property string signature: musicModel.trackIdentityKey
    onSignatureChanged: if (shown) { blur.animateTo(5, TessaroViewAnimations.musicCoverBlurIn); blurBack.restart() }
    Component.onCompleted: shown = true
    TessaroAnimatedReal { id: blur }
    Timer { id: blurBack; interval: 220; onTriggered: blur.animateTo(0, TessaroViewAnimations.musicCoverBlurOut) }

    TessaroAnimatedReal { id: pressScale; value: 1 }
    Timer { id: scaleBack; interval: 80; onTriggered: pressScale.animateTo(1, TessaroViewAnimations.musicCoverRelease) }

    LiveActivitySlotLayout {
        anchors.centerIn: parent
        geometry: root.geometry
        leftAlignment: Qt.AlignLeft | Qt.AlignVCenter
        rightAlignment: Qt.AlignRight | Qt.AlignVCenter
        leftSlot: LiveActivitySlotSymbol {
            geometry: root.geometry
            side: 0
            visualWidth: root.artworkSide
            alignment: Qt.AlignLeft
            Item {
                id: cover
                objectName: "compactCover"
                width: root.artworkSide
                height: root.artworkSide
                opacity: root.musicModel.isPlaying ? 1.0 : 0.6
                scale: (root.musicModel.isPlaying ? 1.0 : 0.9) * root.imageScale
                // The pulse cross-fades the sharp cover with a copy blurred by
                // the full 5 points (an animated radius would rebuild the
                // effect at every frame): at its top only the blur shows.
                readonly property real pulse: Math.min(1, Math.max(0, root.imageBlur / 5))
                // Faded around the cover: a copy takes the cover's own opacity with it.
                Item {
                    id: sharpCover
                    anchors.fill: parent
                    opacity: 1 - cover.pulse
                    TessaroMusicArtwork {
                        id: artwork
                        objectName: "compactArtwork"
                        artworkSource: root.musicModel.artworkSource
                        size: root.artworkSide
                        cornerRadius: root.artworkSide / 20 * 6
                        source: root.musicModel.source
                    }
                }
                Loader {
                    anchors.fill: sharpCover
                    active: root.imageBlur > 0.01
                    // qmllint disable unqualified
                    sourceComponent: GaussianBlur {
                        objectName: "compactArtworkBlur"
                        source: artwork
                        radius: 5
                        opacity: cover.pulse
                    }
                    // qmllint enable unqualified
                }
                MouseArea {
                    objectName: "compactArtworkPress"
                    anchors.fill: parent
                    onClicked: {
                        pressScale.animateTo(0.88, TessaroViewAnimations.musicCoverPress)
                        scaleBack.restart()
                        root.musicModel.openPlayerApp()
                    }
                }
            }
        }
        rightSlot: LiveActivitySlotSymbol {
            geometry: root.geometry
            side: 1
            visualWidth: root.waveSide
            alignment: Qt.AlignRight
            Item {
                width: root.waveSide
                height: root.geometry.height
                TessaroWaveSpectrumLiveAppKit {
                    objectName: "compactWaveform"
                    anchors.centerIn: parent
                    isPlaying: root.musicModel.isPlaying
                    hasUsableTrack: root.musicModel.hasUsableTrack
                    visualSize: root.waveSide
                    color: "white"
                    artworkSource: root.musicModel.artworkSource
                }
            }
        }
    }
}
