import QtQuick
import Qt5Compat.GraphicalEffects
import HalvanaKit.SlotViews
import Tessaro.Music

// The compact music activity: the cover in the left wing, the waveform in the right.
Item {
    id: root
    property TessaroMusicModel musicModel: TessaroMusicModel
    property halvanaSlotGeometry geometry
    readonly property real artworkSide: TessaroMusicViewValues.artworkVisualWidth(geometry)
    readonly property real waveSide: TessaroMusicViewValues.waveformVisualWidth(geometry)
    property real imageBlur: 0
    property real imageScale: 1
    property bool shown: false

    width: geometry.totalWidth
    height: geometry.height

    // A blur pulse on every track change after the view appeared.
    readonly property string signature: musicModel.trackIdentityKey
    onSignatureChanged: if (shown) { imageBlur = 5; blurBack.restart() }
    Component.onCompleted: shown = true
    Behavior on imageBlur { SpringAnimation { spring: 6; damping: 1; epsilon: 0.05 } }
    Timer { id: blurBack; interval: 220; onTriggered: root.imageBlur = 0 }

    Behavior on imageScale { id: scaleBehavior; NumberAnimation { duration: 80; easing.type: Easing.OutCubic } }
    Timer {
        id: scaleBack
        interval: 80
        onTriggered: { scaleBehavior.enabled = false; springBack.start() }
    }
    SpringAnimation {
        id: springBack
        target: root
        property: "imageScale"
        to: 1
        spring: 4
        damping: 0.35
        epsilon: 0.002
        onFinished: scaleBehavior.enabled = true
    }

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
            TessaroMusicArtwork {
                id: artwork
                objectName: "compactArtwork"
                artworkSource: root.musicModel.artworkSource
                size: root.artworkSide
                cornerRadius: root.artworkSide / 20 * 6
                source: root.musicModel.source
                opacity: root.musicModel.isPlaying ? 1.0 : 0.6
                scale: (root.musicModel.isPlaying ? 1.0 : 0.9) * root.imageScale
                Behavior on opacity { NumberAnimation { duration: 200 } }
                layer.enabled: root.imageBlur > 0.05
                layer.effect: FastBlur { radius: 10 }
                MouseArea {
                    objectName: "compactArtworkPress"
                    anchors.fill: parent
                    onClicked: {
                        root.imageScale = 0.88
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
