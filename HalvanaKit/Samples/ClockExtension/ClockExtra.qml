import QtQuick

// The extra capsule: a dot that pulses with the seconds.
Item {
    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height) * 0.5
        height: width
        radius: width / 2
        color: "#ff9f0a"
        SequentialAnimation on opacity {
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0.35; duration: 500; easing.type: Easing.InOutSine }
            NumberAnimation { from: 0.35; to: 1; duration: 500; easing.type: Easing.InOutSine }
        }
    }
}
