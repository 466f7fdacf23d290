import QtQuick
import Tessaro.Motion
import Tessaro.Music

// Shuffle or repeat: the symbol in the accent colour while on; shuffle has a dot.
Item {
    id: root
    property string systemName: "shuffle"
    property bool isOn
    property color color: "white"
    signal action()
    readonly property real animationScale: shownScale.value
    TessaroAnimatedReal { id: shownScale; value: 1 }

    width: 28
    height: 28

    Rectangle {
        anchors.centerIn: parent
        width: 38
        height: 38
        radius: 19
        color: Qt.rgba(0, 0, 0, root.isOn || press.containsMouse ? 0.75 : 0)
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    Rectangle {
        objectName: "shuffleDot"
        visible: root.systemName === "shuffle"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: root.isOn ? 12 : 0
        width: 4
        height: 4
        radius: 2
        color: root.color
        opacity: root.isOn ? 1 : 0
        Behavior on anchors.verticalCenterOffset { NumberAnimation { duration: 200 } }
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
    Image {
        objectName: "toggleSymbol"
        anchors.centerIn: parent
        width: 18
        height: 18
        sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
        source: TessaroMusicViewValues.symbolUrl(root.systemName, root.isOn ? root.color : Qt.rgba(0.56, 0.56, 0.58, 1))
        scale: root.animationScale
        smooth: true
    }
    Timer { id: restore; interval: 220; onTriggered: shownScale.animateTo(1, TessaroViewAnimations.musicToggleRestore) }
    MouseArea {
        id: press
        objectName: "togglePress"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            root.action()
            shownScale.animateTo(0.8, TessaroViewAnimations.musicTogglePress)
            restore.restart()
        }
    }
}
