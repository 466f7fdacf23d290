import QtQuick

// The line under a sneak peek: collapses, then grows from its centre 0.4 s
// after it comes on screen or gets a new width.
Item {
    id: root
    property real targetWidth: 0
    property bool isExpanded: false
    height: 1

    Rectangle {
        objectName: "separatorLine"
        anchors.horizontalCenter: parent.horizontalCenter
        height: 1
        width: root.isExpanded ? root.targetWidth : 0
        color: Qt.rgba(1, 1, 1, 0.16)
        Behavior on width {
            enabled: root.isExpanded
            SpringAnimation { spring: 4.5; damping: 0.35; epsilon: 0.25 }
        }
    }
    function restart() {
        isExpanded = false
        grow.restart()
    }
    SequentialAnimation {
        id: grow
        PauseAnimation { duration: 400 }
        PropertyAction { target: root; property: "isExpanded"; value: true }
    }
    onTargetWidthChanged: restart()
    Component.onCompleted: restart()
}
