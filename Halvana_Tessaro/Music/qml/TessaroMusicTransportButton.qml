pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Tessaro.Motion
import Tessaro.Music

// Previous or next: two triangles that slide one place on every press. A
// press fires when it is released, wherever the pointer then is.
Item {
    id: root
    property string systemName: "forward.fill"
    readonly property bool forward: systemName.indexOf("backward") < 0
    signal action()
    readonly property real scaleButton: buttonScale.value
    readonly property real opacityButton: buttonOpacity.value
    readonly property real scaleImage: imageScale.value

    width: 40
    height: 40

    // Where each triangle was last drawn, by id.
    property var shownTriangles: ({})

    TessaroTransportTriangles {
        id: triangles
        forward: root.forward
    }
    TessaroMusicPressValue { id: buttonScale }
    TessaroMusicPressValue { id: buttonOpacity }
    TessaroMusicPressValue { id: imageScale }
    TessaroAnimatedReal { id: hover }

    Shape {
        id: background
        anchors.fill: parent
        scale: root.scaleButton
        opacity: root.opacityButton
        readonly property real bl: root.forward ? 8 : 18
        readonly property real br: root.forward ? 18 : 8
        ShapePath {
            strokeWidth: -1
            fillColor: Qt.rgba(0.92, 0.92, 0.96, 0.2 * hover.value)
            startX: 8; startY: 0
            PathLine { x: 32; y: 0 }
            PathArc { x: 40; y: 8; radiusX: 8; radiusY: 8 }
            PathLine { x: 40; y: 40 - background.br }
            PathArc { x: 40 - background.br; y: 40; radiusX: background.br; radiusY: background.br }
            PathLine { x: background.bl; y: 40 }
            PathArc { x: 0; y: 40 - background.bl; radiusX: background.bl; radiusY: background.bl }
            PathLine { x: 0; y: 8 }
            PathArc { x: 8; y: 0; radiusX: 8; radiusY: 8 }
        }
    }

    Item {
        anchors.fill: parent
        scale: root.scaleImage
        Repeater {
            model: triangles.triangles
            delegate: Image {
                id: triangle
                required property var modelData
                objectName: "triangle"
                width: 16
                height: 16
                sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
                sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
                source: TessaroMusicViewValues.symbolUrl("triangle.fill", "white")
                rotation: root.forward ? 90 : -90
                x: (root.width - width) / 2 + offset.value
                y: (root.height - height) / 2
                opacity: fade.value
                scale: size.value
                TessaroAnimatedReal { id: offset }
                TessaroAnimatedReal { id: fade }
                TessaroAnimatedReal { id: size }
                // The leaver fades out on an ease-out; the others spring to their places.
                function follow() {
                    const animation = modelData.opacity < 0.5 && fade.target > 0.5 ? TessaroViewAnimations.musicTriangleLeave
                                                                                 : TessaroViewAnimations.musicTriangleStep
                    offset.animateTo(modelData.xOffset, animation)
                    fade.animateTo(modelData.opacity, animation)
                    size.animateTo(modelData.scale, animation)
                }
                // A change of the list makes the delegates anew: each goes on
                // from where the one of its id was; a new one enters from the back.
                Component.onCompleted: {
                    const was = root.shownTriangles[modelData.id]
                    offset.value = was ? was.xOffset : (root.forward ? -24 : 24)
                    fade.value = was ? was.opacity : 0
                    size.value = was ? was.scale : 0.5
                    follow()
                }
                Component.onDestruction: root.shownTriangles[modelData.id] = {
                    xOffset: offset.value, opacity: fade.value, scale: size.value
                }
            }
        }
    }

    function pressTo(button: real, image: real, opacity: real, animation: tessaroAnimation) {
        buttonScale.animateTo(button, animation)
        imageScale.animateTo(image, animation)
        buttonOpacity.animateTo(opacity, animation)
    }
    MouseArea {
        id: press
        objectName: "transportPress"
        anchors.fill: parent
        hoverEnabled: true
        onContainsMouseChanged: hover.animateTo(containsMouse ? 1 : 0, TessaroViewAnimations.musicButtonHover)
        onPressed: root.pressTo(0.9, 0.8, 1, TessaroViewAnimations.musicTransportPress)
        // The grab holds while the pointer is dragged off: a release anywhere fires.
        onReleased: {
            root.action()
            buttonScale.animateTo(0.6, TessaroViewAnimations.musicTransportCollapse)
            buttonOpacity.animateTo(0.1, TessaroViewAnimations.musicTransportCollapse)
            root.pressTo(1, 1, 1, TessaroViewAnimations.musicTransportPress)
            triangles.released()
        }
        onCanceled: root.pressTo(1, 1, 1, TessaroViewAnimations.musicTransportPress)
    }
    TessaroToolTip { text: root.forward ? "Next" : "Previous"; shown: press.containsMouse }
}
