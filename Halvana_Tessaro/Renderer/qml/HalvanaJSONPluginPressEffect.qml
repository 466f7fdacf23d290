import QtQuick
import QtQuick.Controls
import Tessaro.Renderer

// Pointer feedback of every plug-in button: a faint halo while hovered, a
// springy shrink while held, the action on release (wherever the pointer is).
// A press inside the hit shape is the button's own: it is accepted here, so
// nothing below sees it; a press outside the shape passes to what lies below.
Item {
    id: root
    property bool hasHalo: false
    property real haloWidth: 0
    property real haloHeight: 0
    // Rounded rectangles shrink less when held.
    property bool roundedRect: false
    // The hit shape: a circle of the item's size, else its rectangle.
    property bool circularHitArea: true
    property string helpText
    default property alias content: holder.data
    readonly property bool isHovered: area.containsMouse
    readonly property bool isHeld: motion.isHeld
    signal activated()

    HalvanaJSONPluginPressMotion {
        id: motion
        roundedRect: root.roundedRect
    }

    Rectangle {
        objectName: "pressHalo"
        visible: root.hasHalo
        anchors.centerIn: parent
        width: root.haloWidth
        height: root.haloHeight
        radius: width / 2
        color: root.isHovered ? motion.hoverHaloColor : "transparent"
        scale: motion.haloScale
        opacity: motion.haloOpacity
        Behavior on color { ColorAnimation { duration: motion.hoverFadeMilliseconds } }
    }

    Item {
        id: holder
        objectName: "pressContent"
        anchors.fill: parent
        scale: motion.contentScale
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
        onPressed: motion.press()
        onReleased: if (motion.release()) root.activated()
        onCanceled: motion.cancel()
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
