pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Tessaro.Music

// Previous or next: two triangles that slide one place on every press.
Item {
    id: root
    property string systemName: "forward.fill"
    readonly property bool forward: systemName.indexOf("backward") < 0
    signal action()
    property real scaleButton: 1
    property real opacityButton: 1
    property real scaleImage: 1

    width: 40
    height: 40

    TessaroTransportTriangles {
        id: triangles
        forward: root.forward
    }

    Shape {
        id: background
        anchors.fill: parent
        scale: root.scaleButton
        opacity: root.opacityButton
        readonly property real bl: root.forward ? 8 : 18
        readonly property real br: root.forward ? 18 : 8
        ShapePath {
            strokeWidth: -1
            fillColor: Qt.rgba(0.92, 0.92, 0.96, press.containsMouse ? 0.2 : 0)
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
                property bool entered: false
                width: 16
                height: 16
                sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
                sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
                source: TessaroMusicViewValues.symbolUrl("triangle.fill", "white")
                rotation: root.forward ? 90 : -90
                x: (root.width - width) / 2 + (entered ? modelData.xOffset : (root.forward ? -24 : 24))
                y: (root.height - height) / 2
                opacity: entered ? modelData.opacity : 0
                scale: entered ? modelData.scale : 0.5
                Behavior on x { SpringAnimation { spring: 5; damping: 0.45; epsilon: 0.05 } }
                Behavior on opacity { NumberAnimation { duration: 250 } }
                Behavior on scale { NumberAnimation { duration: 250 } }
                Component.onCompleted: entered = true
            }
        }
    }
    Behavior on scaleButton { SpringAnimation { spring: 6; damping: 0.45; epsilon: 0.002 } }
    Behavior on scaleImage { SpringAnimation { spring: 6; damping: 0.45; epsilon: 0.002 } }

    MouseArea {
        id: press
        objectName: "transportPress"
        anchors.fill: parent
        hoverEnabled: true
        onPressed: { root.scaleImage = 0.8; root.scaleButton = 0.9; root.opacityButton = 1 }
        onClicked: {
            root.action()
            triangles.released()
        }
        onReleased: { root.scaleImage = 1; root.opacityButton = 1; root.scaleButton = 1 }
        onCanceled: { root.scaleImage = 1; root.opacityButton = 1; root.scaleButton = 1 }
    }
    TessaroMusicToolTip { text: root.forward ? "Next" : "Previous"; shown: press.containsMouse }
}
