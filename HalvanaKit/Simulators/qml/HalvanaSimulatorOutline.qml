pragma ComponentBehavior: Bound
// A simulated panel's background in its outline, clipping what it holds.
import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects

Item {
    id: root
    required property string path // SVG; empty: a capsule
    property color fill: "black"
    default property alias content: holder.data

    Shape {
        id: outline
        anchors.fill: parent
        visible: false
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeWidth: -1
            fillColor: "white"
            PathSvg { path: root.path }
        }
    }
    Rectangle {
        id: capsule
        anchors.fill: parent
        visible: false
        radius: height / 2
        antialiasing: true
        layer.enabled: true
    }
    Item {
        id: panel
        anchors.fill: parent
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: root.path.length > 0 ? outline : capsule
        }
        Rectangle {
            anchors.fill: parent
            color: root.fill
        }
        Item {
            id: holder
            anchors.fill: parent
        }
    }
}
