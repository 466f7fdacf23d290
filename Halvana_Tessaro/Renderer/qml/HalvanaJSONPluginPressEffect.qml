import QtQuick
import QtQuick.Controls

// Pointer feedback of every plug-in button: a faint halo while hovered, a
// springy shrink while held, the action on release (wherever the pointer is).
Item {
    id: root
    property bool hasHalo: false
    property real haloWidth: 0
    property real haloHeight: 0
    property real pressedScale: 0.8
    // The hit shape: a circle of the item's size, else its rectangle.
    property bool circularHitArea: true
    property string helpText
    default property alias content: holder.data
    signal activated()

    property real contentScale: 1
    property real haloScale: 1
    property real haloOpacity: 1
    property bool isHovered: false
    property bool isHeld: false

    Rectangle {
        objectName: "pressHalo"
        visible: root.hasHalo
        anchors.centerIn: parent
        width: root.haloWidth
        height: root.haloHeight
        radius: width / 2
        color: root.isHovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
        scale: root.haloScale
        opacity: root.haloOpacity
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    Item {
        id: holder
        anchors.fill: parent
        scale: root.contentScale
    }

    // The press spring (stiffness 210, damping 14, mass 1) as Qt's spring.
    component PressSpring: SpringAnimation { spring: 5.5; damping: 0.35; epsilon: 0.002 }

    ParallelAnimation {
        id: pressDown
        PressSpring { target: root; property: "contentScale"; to: root.pressedScale }
        PressSpring { target: root; property: "haloScale"; to: 0.9 }
    }
    // Release: the halo shrinks and dims in 0.18 s while, 0.14 s after the
    // release, the spring brings content and halo back.
    ParallelAnimation {
        id: release
        NumberAnimation { target: root; property: "haloScale"; to: 0.6; duration: 180; easing.type: Easing.OutQuad }
        NumberAnimation { target: root; property: "haloOpacity"; to: 0.1; duration: 180; easing.type: Easing.OutQuad }
        SequentialAnimation {
            PauseAnimation { duration: 140 }
            ParallelAnimation {
                PressSpring { target: root; property: "contentScale"; to: 1 }
                PressSpring { target: root; property: "haloScale"; to: 1 }
                PressSpring { target: root; property: "haloOpacity"; to: 1 }
            }
        }
    }

    MouseArea {
        id: area
        objectName: "pressArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        function inside(x, y) {
            if (!root.circularHitArea)
                return true
            const dx = x - width / 2, dy = y - height / 2, r = Math.min(width, height) / 2
            return dx * dx + dy * dy <= r * r
        }
        onEntered: root.isHovered = true
        onExited: root.isHovered = false
        onPressed: (mouse) => {
            if (!inside(mouse.x, mouse.y)) {
                mouse.accepted = false
                return
            }
            if (!root.isHeld) {
                root.isHeld = true
                release.stop()
                pressDown.restart()
            }
        }
        onReleased: {
            if (!root.isHeld)
                return
            root.isHeld = false
            root.activated()
            pressDown.stop()
            release.restart()
        }
        onCanceled: {
            root.isHeld = false
            pressDown.stop()
            release.restart()
        }
    }

    ToolTip.text: root.helpText
    ToolTip.visible: root.isHovered && root.helpText.length > 0
    ToolTip.delay: 800
}
