import QtQuick
import QtQuick.Controls
import Tessaro.Renderer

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
        containmentMask: root.circularHitArea ? circle : null
        HalvanaJSONPluginCircleHitShape {
            id: circle
            width: area.width
            height: area.height
        }
        onEntered: root.isHovered = true
        onExited: root.isHovered = false
        onPressed: {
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

    // The help text is the plug-in's title: shown as plain text (the style's
    // own tool tip would read markup in it).
    ToolTip {
        id: help
        objectName: "pressHelp"
        text: root.helpText
        visible: root.isHovered && root.helpText.length > 0
        delay: 800
        contentItem: Text {
            objectName: "pressHelpText"
            text: help.text
            textFormat: Text.PlainText
            font: help.font
            wrapMode: Text.Wrap
            color: help.palette.toolTipText
        }
    }
}
