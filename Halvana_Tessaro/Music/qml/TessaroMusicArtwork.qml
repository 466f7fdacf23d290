import QtQuick
import Tessaro.Music

// The cover, or a grey placeholder with the source's symbol, in a rounded square.
Item {
    id: root
    property string artworkSource
    property real size: 24
    property real cornerRadius: 6
    property int source: TessaroMusicTypes.TessaroMusicSource.none

    width: size
    height: size

    TessaroMusicArtworkImage {
        objectName: "artworkImage"
        anchors.fill: parent
        visible: root.artworkSource !== ""
        artworkSource: root.artworkSource
        cornerRadius: root.cornerRadius
    }
    Rectangle {
        objectName: "artworkPlaceholder"
        anchors.fill: parent
        visible: root.artworkSource === ""
        radius: root.cornerRadius
        antialiasing: true
        color: Qt.rgba(0.56, 0.56, 0.58, 0.62)
        Image {
            anchors.centerIn: parent
            width: root.size * 0.38
            height: width
            sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
            sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
            source: TessaroMusicViewValues.symbolUrl(TessaroMusicViewValues.placeholderSymbol(root.source),
                                                     Qt.rgba(1, 1, 1, 0.9))
            smooth: true
        }
    }
}
