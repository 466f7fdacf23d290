import QtQuick
import QtQuick.Shapes

// The notch body: opaque black, or the glass style. X11 has no backdrop
// blur: the material is a translucent fill. Glass is the dark tint over the
// material, with the material layer again over both at `materialOpacity`.
// The shapes are drawn into a multisampled texture so that their edges are
// smooth (a layer of the item itself would not follow a new outline).
Item {
    id: root
    property bool liquidGlass: false
    property string path
    property real materialOpacity: 0.6
    property real tintOpacity: 0.58
    readonly property color material: Qt.rgba(0.22, 0.22, 0.26, 0.55)
    // The drawn body; opaque black, it is the outline's mask too.
    readonly property alias texture: bodyTexture

    ShaderEffectSource {
        id: bodyTexture
        objectName: "bodyTexture"
        anchors.fill: parent
        sourceItem: shapes
        hideSource: true
        samples: 4
    }

    Item {
        id: shapes
        anchors.fill: parent
        Shape {
            objectName: "glassMaterial"
            anchors.fill: parent
            visible: root.liquidGlass
            ShapePath {
                fillColor: root.material
                strokeWidth: -1
                PathSvg {
                    path: root.path
                }
            }
        }
        Shape {
            objectName: "notchBody"
            anchors.fill: parent
            ShapePath {
                fillColor: root.liquidGlass ? Qt.rgba(0, 0, 0, root.tintOpacity) : "black"
                strokeWidth: -1
                PathSvg {
                    path: root.path
                }
            }
        }
        Shape {
            objectName: "glassMaterialLayer"
            anchors.fill: parent
            visible: root.liquidGlass
            opacity: root.materialOpacity
            ShapePath {
                fillColor: root.material
                strokeWidth: -1
                PathSvg {
                    path: root.path
                }
            }
        }
    }
}
