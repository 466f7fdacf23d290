import QtQuick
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

    // The help is made on the first hover of a button that has one (it shows
    // 800 ms later): the controls it draws with are then loaded, not with
    // every view at start, where they cost the idle program 4.6 MB.
    property bool helpWanted: false
    onIsHoveredChanged: if (isHovered && helpText.length > 0) helpWanted = true
    Loader {
        id: help
        objectName: "pressHelpLoader"
        anchors.fill: parent
        active: root.helpWanted
        asynchronous: true
        source: "HalvanaJSONPluginHelpToolTip.qml"
    }
    Binding {
        when: help.item !== null
        target: help.item
        property: "text"
        value: root.helpText
    }
    Binding {
        when: help.item !== null
        target: help.item
        property: "hovered"
        value: root.isHovered
    }
    Binding {
        when: help.item !== null
        target: help.item
        property: "pressed"
        value: area.pressed
    }
}
