import QtQuick
import Tessaro.Motion

// The position bar: drag (or click) to preview and then seek.
Item {
    id: root
    property real progress
    property real duration
    signal seekPreview(real seconds)
    signal seekCommit(real seconds)
    property bool isDragging: false
    property real dragProgress: -1

    readonly property real barWidth: Math.max(1, width)
    readonly property real barHeight: shownHeight.value
    readonly property real shownProgress: Math.min(1, Math.max(0, dragProgress >= 0 ? dragProgress : progress))
    TessaroAnimatedReal { id: shownHeight; value: 6 }
    // Thickens on the drag spring; the end of a drag clears on the release spring.
    onIsDraggingChanged: shownHeight.animateTo(isDragging ? 12 : 6, isDragging ? TessaroViewAnimations.musicBarThickness
                                                                               : TessaroViewAnimations.musicBarRelease)

    Item {
        id: clipper
        anchors.fill: parent
        clip: true
        // The capsule of the offered area clips the thickened bar.
        Rectangle {
            objectName: "progressTrack"
            anchors.centerIn: parent
            width: root.barWidth
            height: Math.min(root.barHeight, clipper.height)
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.13)
            Rectangle {
                objectName: "progressFill"
                width: Math.max(height, root.barWidth * root.shownProgress)
                visible: root.shownProgress > 0
                height: parent.height
                radius: height / 2
                color: root.isDragging ? "white" : Qt.rgba(0.56, 0.56, 0.58, 0.95)
            }
        }
    }
    function fraction(x) { return Math.min(1, Math.max(0, x / root.barWidth)) }
    MouseArea {
        objectName: "progressDrag"
        anchors.fill: parent
        preventStealing: true
        onPressed: (mouse) => move(mouse.x)
        onPositionChanged: (mouse) => move(mouse.x)
        onReleased: (mouse) => {
            if (root.duration > 0)
                root.seekCommit(root.duration * root.fraction(mouse.x))
            root.isDragging = false
            root.dragProgress = -1
        }
        onCanceled: { root.isDragging = false; root.dragProgress = -1 }
        function move(x) {
            if (!(root.duration > 0))
                return
            root.isDragging = true
            root.dragProgress = root.fraction(x)
            root.seekPreview(root.duration * root.dragProgress)
        }
    }
}
