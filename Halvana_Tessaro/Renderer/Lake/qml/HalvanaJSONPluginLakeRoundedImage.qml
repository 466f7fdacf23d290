import QtQuick
import Tessaro.Effects

// A bitmap filling or fitting its square, clipped to rounded corners.
Item {
    id: root
    property string source
    property bool fills: false
    property real cornerRadius: 0

    Item {
        id: holder
        anchors.fill: parent
        visible: false
        Image {
            objectName: "lakeBitmap"
            anchors.fill: parent
            source: root.source
            sourceSize.width: Math.ceil(width * 2)
            sourceSize.height: Math.ceil(height * 2)
            fillMode: root.fills ? Image.PreserveAspectCrop : Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
    }
    Rectangle {
        id: shape
        anchors.fill: parent
        radius: root.cornerRadius
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: holder
        maskSource: shape
    }
}
