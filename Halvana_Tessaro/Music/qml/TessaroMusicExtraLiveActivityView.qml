pragma ComponentBehavior: Bound
import QtQuick
import Tessaro.Music

// The music tile inside the extra capsule: the cover, replaced with a small
// scale and fade when the track changes.
Item {
    id: root
    property TessaroMusicModel musicModel: TessaroMusicModel
    property real capsuleWidth: 24
    property real capsuleHeight: 24
    readonly property real side: 0.72 * Math.min(capsuleWidth, capsuleHeight)

    width: capsuleWidth
    height: capsuleHeight

    Repeater {
        model: [root.musicModel.trackIdentityKey]
        delegate: TessaroMusicArtwork {
            objectName: "extraMusicArtwork"
            anchors.centerIn: parent
            artworkSource: root.musicModel.artworkSource
            size: root.side
            cornerRadius: Math.max(4, 0.18 * root.side)
            source: root.musicModel.source
            opacity: 0
            scale: 0.9
            Component.onCompleted: { opacity = 1; scale = 1 }
            Behavior on opacity { NumberAnimation { duration: 200 } }
            Behavior on scale { NumberAnimation { duration: 200 } }
        }
    }
    // Taps reach the capsule, which opens the player.
}
