import QtQuick
import Tessaro.Motion
import Tessaro.Music

// Play, pause or stop. A press fires when it is released, wherever the
// pointer then is.
Item {
    id: root
    property bool isPlaying
    property bool isLive
    signal action()
    readonly property real scaleButton: buttonScale.value
    readonly property real opacityButton: buttonOpacity.value
    readonly property real scaleImage: imageScale.value

    width: 44
    height: 44

    TessaroMusicPressValue { id: buttonScale }
    TessaroMusicPressValue { id: buttonOpacity }
    TessaroMusicPressValue { id: imageScale }
    TessaroAnimatedReal { id: hover }

    Rectangle {
        anchors.centerIn: parent
        width: 44
        height: 44
        radius: 22
        color: Qt.rgba(0.92, 0.92, 0.96, 0.2 * hover.value)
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
    function pressTo(button: real, image: real, opacity: real, animation: tessaroAnimation) {
        buttonScale.animateTo(button, animation)
        imageScale.animateTo(image, animation)
        buttonOpacity.animateTo(opacity, animation)
    }
    // The symbol (already the host's new state) springs back a little later.
    Timer {
        id: restore
        interval: 140
        onTriggered: root.pressTo(1, 1, 1, TessaroViewAnimations.musicPlayPress)
    }
    MouseArea {
        id: press
        objectName: "playPress"
        anchors.fill: parent
        hoverEnabled: true
        onContainsMouseChanged: hover.animateTo(containsMouse ? 1 : 0, TessaroViewAnimations.musicButtonHover)
        onPressed: root.pressTo(0.9, 0.8, 1, TessaroViewAnimations.musicPlayPress)
        // The grab holds while the pointer is dragged off: a release anywhere fires.
        onReleased: {
            root.action()
            root.pressTo(0.6, 0.1, 0.1, TessaroViewAnimations.musicPlayCollapse)
            restore.restart()
        }
        onCanceled: root.pressTo(1, 1, 1, TessaroViewAnimations.musicPlayPress)
    }
    TessaroToolTip { text: TessaroMusicViewValues.playHelp(root.isPlaying); shown: press.containsMouse }
}
