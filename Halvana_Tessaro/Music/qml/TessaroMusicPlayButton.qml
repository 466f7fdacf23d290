import QtQuick
import Tessaro.Music

// Play, pause or stop. Fires when a press is released on the button.
Item {
    id: root
    property bool isPlaying
    property bool isLive
    signal action()
    property real scaleButton: 1
    property real opacityButton: 1
    property real scaleImage: 1

    width: 44
    height: 44

    Rectangle {
        anchors.centerIn: parent
        width: 44
        height: 44
        radius: 22
        color: Qt.rgba(0.92, 0.92, 0.96, press.containsMouse ? 0.2 : 0)
        Behavior on color { ColorAnimation { duration: 200 } }
        scale: root.scaleButton
        opacity: root.opacityButton
    }
    Image {
        objectName: "playSymbol"
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: root.isPlaying ? 0 : 2
        width: 26
        height: 26
        sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
        source: TessaroMusicViewValues.symbolUrl(TessaroMusicViewValues.playSymbol(root.isPlaying, root.isLive), "white")
        scale: root.scaleImage
        smooth: true
    }
    Behavior on scaleButton { SpringAnimation { spring: 6; damping: 0.45; epsilon: 0.002 } }
    Behavior on scaleImage { SpringAnimation { spring: 6; damping: 0.45; epsilon: 0.002 } }
    Behavior on opacityButton { NumberAnimation { duration: 140 } }
    Timer {
        id: restore
        interval: 140
        onTriggered: { root.scaleImage = 1; root.opacityButton = 1; root.scaleButton = 1 }
    }
    MouseArea {
        id: press
        objectName: "playPress"
        anchors.fill: parent
        hoverEnabled: true
        onPressed: { root.scaleButton = 0.9; root.scaleImage = 0.8; root.opacityButton = 1 }
        onClicked: root.action()
        onReleased: {
            root.scaleButton = 0.6; root.scaleImage = 0.1; root.opacityButton = 0.1
            restore.restart()
        }
        onCanceled: restore.restart()
    }
    TessaroMusicToolTip { text: TessaroMusicViewValues.playHelp(root.isPlaying); shown: press.containsMouse }
}
