import QtQuick
import QtQuick.Shapes

// The notch body: opaque black, or the glass style. X11 has no backdrop
// blur, so glass is a translucent material fill under a 58 % black tint.
Item {
    id: root
    property bool liquidGlass: false
    property string path

    Shape {
        objectName: "glassMaterial"
        anchors.fill: parent
        visible: root.liquidGlass
        ShapePath {
            fillColor: Qt.rgba(0.22, 0.22, 0.26, 0.55)
            strokeWidth: -1
            PathSvg { path: root.path }
        }
    }
    Shape {
        objectName: "notchBody"
        anchors.fill: parent
        ShapePath {
            fillColor: root.liquidGlass ? Qt.rgba(0, 0, 0, 0.58) : "black"
            strokeWidth: -1
            PathSvg { path: root.path }
        }
    }
}
