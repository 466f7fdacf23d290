import QtQuick
import Tessaro.Music

// The six-bar waveform in a square of `visualSize` (at least 1).
Item {
    id: root
    property bool isPlaying
    property bool hasUsableTrack
    property real visualSize: 20
    property color color: "white"
    property string artworkSource

    width: Math.max(1, visualSize)
    height: width

    TessaroLiveWaveformItem {
        objectName: "waveform"
        anchors.fill: parent
        isPlaying: root.isPlaying
        hasUsableTrack: root.hasUsableTrack
        fillColor: root.color
        artworkSource: root.artworkSource
    }
}
